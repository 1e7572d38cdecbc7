// The numbers of TIFF 6.0 and TIFF-FX files, each named once: tags, field
// types, compressions and the field values the writers set or test. Every
// other file of the TIFF family says these names, never the numbers; what
// each compression means to the coders is the coding table's business
// (tiff_codings.h).
#pragma once

#include <cstdint>

namespace rst_tiff {

// ---------------------------------------------------------------------------
// Tags

inline constexpr uint16_t kTagNewSubfileType = 254;
// Unlike NewSubfileType, this older field holds one enumerated value and not a set of bits, so the
// kSubfile masks below must not be applied to it.
inline constexpr uint16_t kTagSubfileType = 255;
// The list runs in ascending order, which is also the order the entries of an IFD must stand in. A
// new tag goes in its numeric place, where a clash shows at once.
inline constexpr uint16_t kTagImageWidth = 256;
inline constexpr uint16_t kTagImageLength = 257;
// One value for each sample. Three samples of 8 bits take three shorts, 6 bytes; an entry has room
// for 4, so it then holds the offset of the values instead.
inline constexpr uint16_t kTagBitsPerSample = 258;
inline constexpr uint16_t kTagCompression = 259;
inline constexpr uint16_t kTagPhotometricInterpretation = 262;
inline constexpr uint16_t kTagThreshholding = 263;
inline constexpr uint16_t kTagCellWidth = 264;
inline constexpr uint16_t kTagCellLength = 265;
inline constexpr uint16_t kTagFillOrder = 266;
inline constexpr uint16_t kTagDocumentName = 269;
inline constexpr uint16_t kTagImageDescription = 270;
inline constexpr uint16_t kTagMake = 271;
inline constexpr uint16_t kTagModel = 272;
// One file offset for each strip, matched by position with StripByteCounts; the two arrays must be
// of equal length.
inline constexpr uint16_t kTagStripOffsets = 273;
inline constexpr uint16_t kTagOrientation = 274;
inline constexpr uint16_t kTagSamplesPerPixel = 277;
// The strip count is ImageLength divided by this, rounded up: 100 rows at 32 a strip make 4
// strips, the last with 4 rows.
inline constexpr uint16_t kTagRowsPerStrip = 278;
inline constexpr uint16_t kTagStripByteCounts = 279;
inline constexpr uint16_t kTagMinSampleValue = 280;
inline constexpr uint16_t kTagMaxSampleValue = 281;
inline constexpr uint16_t kTagXResolution = 282;
inline constexpr uint16_t kTagYResolution = 283;
inline constexpr uint16_t kTagPlanarConfiguration = 284;
inline constexpr uint16_t kTagPageName = 285;
inline constexpr uint16_t kTagXPosition = 286;
inline constexpr uint16_t kTagYPosition = 287;
inline constexpr uint16_t kTagFreeOffsets = 288;
inline constexpr uint16_t kTagFreeByteCounts = 289;
inline constexpr uint16_t kTagGrayResponseUnit = 290;
inline constexpr uint16_t kTagGrayResponseCurve = 291;
// Means something only with Compression 3, as T6Options does only with Compression 4.
inline constexpr uint16_t kTagT4Options = 292;
inline constexpr uint16_t kTagT6Options = 293;
inline constexpr uint16_t kTagResolutionUnit = 296;
inline constexpr uint16_t kTagPageNumber = 297;
inline constexpr uint16_t kTagTransferFunction = 301;
inline constexpr uint16_t kTagSoftware = 305;
inline constexpr uint16_t kTagDateTime = 306;
inline constexpr uint16_t kTagArtist = 315;
inline constexpr uint16_t kTagHostComputer = 316;
// The differences are taken before compression, so a reader must decompress first and undo the
// predictor afterwards.
inline constexpr uint16_t kTagPredictor = 317;
inline constexpr uint16_t kTagWhitePoint = 318;
inline constexpr uint16_t kTagPrimaryChromaticities = 319;
// All reds come first, then all greens, then all blues, 16 bits each: 8-bit pixels need 3 * 256 =
// 768 values.
inline constexpr uint16_t kTagColorMap = 320;
inline constexpr uint16_t kTagHalftoneHints = 321;
// The four tile tags replace the strip tags. RstWriteTIFF::valid_option() refuses a page whose
// tile width is not 0.
inline constexpr uint16_t kTagTileWidth = 322;
inline constexpr uint16_t kTagTileLength = 323;
inline constexpr uint16_t kTagTileOffsets = 324;
inline constexpr uint16_t kTagTileByteCounts = 325;
inline constexpr uint16_t kTagBadFaxLines = 326;
inline constexpr uint16_t kTagCleanFaxData = 327;
inline constexpr uint16_t kTagConsecutiveBadFaxLines = 328;
// Offsets of child IFDs. Following the next-IFD links of the main chain does not reach them.
inline constexpr uint16_t kTagSubIFDs = 330;
inline constexpr uint16_t kTagInkSet = 332;
inline constexpr uint16_t kTagInkNames = 333;
inline constexpr uint16_t kTagNumberOfInks = 334;
inline constexpr uint16_t kTagDotRange = 336;
inline constexpr uint16_t kTagTargetPrinter = 337;
// Describes the samples beyond those the photometric needs: RGB with SamplesPerPixel 4 has one
// extra.
inline constexpr uint16_t kTagExtraSamples = 338;
inline constexpr uint16_t kTagSampleFormat = 339;
inline constexpr uint16_t kTagSMinSampleValue = 340;
inline constexpr uint16_t kTagSMaxSampleValue = 341;
inline constexpr uint16_t kTagTransferRange = 342;
inline constexpr uint16_t kTagIndexed = 346;
// Tables shared by the strips or tiles of Compression 7. A strip coded without its own tables
// can't be decoded until these are supplied.
inline constexpr uint16_t kTagJPEGTables = 347;
inline constexpr uint16_t kTagGlobalParametersIFD = 400;
inline constexpr uint16_t kTagProfileType = 401;
inline constexpr uint16_t kTagFaxProfile = 402;
inline constexpr uint16_t kTagCodingMethods = 403;
inline constexpr uint16_t kTagVersionYear = 404;
inline constexpr uint16_t kTagModeNumber = 405;
inline constexpr uint16_t kTagDecode = 433;
inline constexpr uint16_t kTagImageBaseColor = 434;
// This tag and the other JPEG tags up to 521 belong to the old Compression 6; Compression 7 uses
// JPEGTables instead.
inline constexpr uint16_t kTagJPEGProc = 512;
inline constexpr uint16_t kTagJPEGInterchangeFormat = 513;
inline constexpr uint16_t kTagJPEGInterchangeFormatLength = 514;
inline constexpr uint16_t kTagJPEGRestartInterval = 515;
inline constexpr uint16_t kTagJPEGLosslessPredictors = 517;
inline constexpr uint16_t kTagJPEGPointTransforms = 518;
inline constexpr uint16_t kTagJPEGQTables = 519;
inline constexpr uint16_t kTagJPEGDCTables = 520;
inline constexpr uint16_t kTagJPEGACTables = 521;
inline constexpr uint16_t kTagYCbCrCoefficients = 529;
// Two factors, horizontal then vertical, and 2, 2 when the field is absent. Writing 2, 1 halves
// the chroma across but not down.
inline constexpr uint16_t kTagYCbCrSubSampling = 530;
inline constexpr uint16_t kTagYCbCrPositioning = 531;
inline constexpr uint16_t kTagReferenceBlackWhite = 532;
// Gives each strip a height of its own, where RowsPerStrip can only state one height for all but
// the last.
inline constexpr uint16_t kTagStripRowCounts = 559;
inline constexpr uint16_t kTagXMP = 700; // known to no record: read past
// Numbers from 32768 up are the private range. They don't fit a signed 16-bit integer, so tags
// must stay unsigned when read and compared.
inline constexpr uint16_t kTagCopyright = 33432;
// The value is the offset of another IFD. Tag numbers there form a space of their own and must be
// looked up by the IFD they stand in.
inline constexpr uint16_t kTagExifIFD = 34665;
// An opaque block of bytes with a byte order of its own, so it must not be swapped with the rest
// of the file.
inline constexpr uint16_t kTagICCProfile = 34675;
inline constexpr uint16_t kTagImageLayer = 34732;
inline constexpr uint16_t kTagGPSIFD = 34853;

// ---------------------------------------------------------------------------
// Exif private tags (the IFD that kTagExifIFD points to)

inline constexpr uint16_t kExifExposureTime = 33434;
inline constexpr uint16_t kExifFNumber = 33437;
inline constexpr uint16_t kExifExposureProgram = 34850;
inline constexpr uint16_t kExifSpectralSensitivity = 34852;
inline constexpr uint16_t kExifISOSpeedRatings = 34855;
inline constexpr uint16_t kExifOECF = 34856;
// Four ASCII digits stored as Undefined, without a terminating zero; they fill the value field of
// the entry exactly.
inline constexpr uint16_t kExifVersion = 36864;
// Text of 19 characters, as in 2001:02:03 04:05:06, plus the terminating zero, which makes a count
// of 20.
inline constexpr uint16_t kExifDateTimeOriginal = 36867;
inline constexpr uint16_t kExifDateTimeDigitized = 36868;
inline constexpr uint16_t kExifComponentsConfiguration = 37121;
inline constexpr uint16_t kExifCompressedBitsPerPixel = 37122;
// A signed logarithm to base 2 and not a time: 7 stands for 1/128 second.
inline constexpr uint16_t kExifShutterSpeedValue = 37377;
inline constexpr uint16_t kExifApertureValue = 37378;
inline constexpr uint16_t kExifBrightnessValue = 37379;
inline constexpr uint16_t kExifExposureBiasValue = 37380;
inline constexpr uint16_t kExifMaxApertureValue = 37381;
inline constexpr uint16_t kExifSubjectDistance = 37382;
inline constexpr uint16_t kExifMeteringMode = 37383;
inline constexpr uint16_t kExifLightSource = 37384;
inline constexpr uint16_t kExifFlash = 37385;
inline constexpr uint16_t kExifFocalLength = 37386;
inline constexpr uint16_t kExifSubjectArea = 37396;
// Its inner layout is the camera maker's. Offsets inside it may count from the start of the file,
// so moving the block can break them.
inline constexpr uint16_t kExifMakerNote = 37500;
// The first eight bytes name the character code of the text after them, so it can't be read as a
// plain ASCII field.
inline constexpr uint16_t kExifUserComment = 37510;
inline constexpr uint16_t kExifSubSecTime = 37520;
inline constexpr uint16_t kExifSubSecTimeOriginal = 37521;
inline constexpr uint16_t kExifSubSecTimeDigitized = 37522;
inline constexpr uint16_t kExifFlashpixVersion = 40960;
inline constexpr uint16_t kExifColorSpace = 40961;
inline constexpr uint16_t kExifPixelXDimension = 40962;
inline constexpr uint16_t kExifPixelYDimension = 40963;
inline constexpr uint16_t kExifRelatedSoundFile = 40964;
inline constexpr uint16_t kExifInteroperabilityIFD = 40965;
inline constexpr uint16_t kExifFlashEnergy = 41483;
inline constexpr uint16_t kExifSpatialFrequencyResponse = 41484;
inline constexpr uint16_t kExifFocalPlaneXResolution = 41486;
inline constexpr uint16_t kExifFocalPlaneYResolution = 41487;
// Uses the values of ResolutionUnit, 2 for inch and 3 for centimetre.
inline constexpr uint16_t kExifFocalPlaneResolutionUnit = 41488;
inline constexpr uint16_t kExifSubjectLocation = 41492;
inline constexpr uint16_t kExifExposureIndex = 41493;
inline constexpr uint16_t kExifSensingMethod = 41495;
inline constexpr uint16_t kExifFileSource = 41728;
inline constexpr uint16_t kExifSceneType = 41729;
inline constexpr uint16_t kExifCFAPattern = 41730;
inline constexpr uint16_t kExifCustomRendered = 41985;
inline constexpr uint16_t kExifExposureMode = 41986;
inline constexpr uint16_t kExifWhiteBalance = 41987;
inline constexpr uint16_t kExifDigitalZoomRatio = 41988;
inline constexpr uint16_t kExifFocalLengthIn35mmFilm = 41989;
inline constexpr uint16_t kExifSceneCaptureType = 41990;
inline constexpr uint16_t kExifGainControl = 41991;
inline constexpr uint16_t kExifContrast = 41992;
inline constexpr uint16_t kExifSaturation = 41993;
inline constexpr uint16_t kExifSharpness = 41994;
inline constexpr uint16_t kExifDeviceSettingDescription = 41995;
inline constexpr uint16_t kExifSubjectDistanceRange = 41996;
inline constexpr uint16_t kExifImageUniqueID = 42016;
inline constexpr uint16_t kExifGamma = 42240;

// ---------------------------------------------------------------------------
// Field types

inline constexpr uint16_t kTypeByte = 1;
// The count includes the terminating zero: a text of 3 characters has a count of 4 and still fits
// into the entry.
inline constexpr uint16_t kTypeASCII = 2;
// Two shorts fit the 4 bytes of an entry's value field; a third pushes all of them out to an
// offset.
inline constexpr uint16_t kTypeShort = 3;
inline constexpr uint16_t kTypeLong = 4;
// Two longs, numerator first. It takes 8 bytes, so it always lies at an offset, and byte swapping
// works on each half by itself.
inline constexpr uint16_t kTypeRational = 5;
inline constexpr uint16_t kTypeSByte = 6;
inline constexpr uint16_t kTypeUndefined = 7;
inline constexpr uint16_t kTypeSShort = 8;
inline constexpr uint16_t kTypeSLong = 9;
inline constexpr uint16_t kTypeSRational = 10;
inline constexpr uint16_t kTypeFloat = 11;
inline constexpr uint16_t kTypeDouble = 12;
// Laid out like Long, but it says that the value is the offset of an IFD.
inline constexpr uint16_t kTypeIFD = 13;

// ---------------------------------------------------------------------------
// Compression

inline constexpr uint32_t kCompressionNone = 1;
inline constexpr uint32_t kCompressionCCITTRLE = 2; // modified Huffman, byte-aligned lines
inline constexpr uint32_t kCompressionCCITTT4 = 3;  // MH or MR by T4Options
inline constexpr uint32_t kCompressionCCITTT6 = 4;  // MMR
inline constexpr uint32_t kCompressionLZW = 5;
inline constexpr uint32_t kCompressionOJPEG = 6; // old-style JPEG, one interchange stream
inline constexpr uint32_t kCompressionJPEG = 7;
inline constexpr uint32_t kCompressionJBIGT85 = 9;
inline constexpr uint32_t kCompressionJBIGT43 = 10;
// Above 32767, so the 16-bit field must be read as unsigned to match this constant.
inline constexpr uint32_t kCompressionPackBits = 32773;

// ---------------------------------------------------------------------------
// Field values

// The header.
inline constexpr uint16_t kByteOrderII = 0x4949;
// Both bytes of either mark are equal, so it reads the same before the byte order of the file is
// known.
inline constexpr uint16_t kByteOrderMM = 0x4D4D;
// The first number that depends on the byte order: 2A 00 after II, 00 2A after MM.
inline constexpr uint16_t kVersion = 42;

// NewSubfileType bits.
inline constexpr uint32_t kSubfilePage = 2; // one page of a multi-page document
// The values are bits and can be combined: 18 is a layer of one page in a multi-page document.
inline constexpr uint32_t kSubfileMRC = 16; // a layer of a mixed-raster-content page

// PhotometricInterpretation.
inline constexpr uint32_t kPhotometricWhiteIsZero = 0;
inline constexpr uint32_t kPhotometricBlackIsZero = 1;
inline constexpr uint32_t kPhotometricRGB = 2;
inline constexpr uint32_t kPhotometricPalette = 3;
inline constexpr uint32_t kPhotometricMask = 4;
inline constexpr uint32_t kPhotometricSeparated = 5;
inline constexpr uint32_t kPhotometricYCbCr = 6;
inline constexpr uint32_t kPhotometricCIELab = 8;
// Stores a and b with 128 added, where CIELab stores them signed: -1 in 8 bits is 127 here and 255
// there.
inline constexpr uint32_t kPhotometricICCLab = 9;
inline constexpr uint32_t kPhotometricITULab = 10;

// PlanarConfiguration: 2 stores each sample in planes of its own.
inline constexpr uint32_t kPlanarContiguous = 1;
// The strip arrays grow with the planes: 4 strips a plane and 3 samples make 12 offsets.
inline constexpr uint32_t kPlanarSeparate = 2;

// Predictor: 2 stores each sample as its difference to the pixel before.
inline constexpr uint32_t kPredictorHorizontal = 2;

// SampleFormat: 2 signed integers, 3 floating point.
inline constexpr uint32_t kSampleFormatInt = 2;
inline constexpr uint32_t kSampleFormatFloat = 3;

// FillOrder: 2 puts the first pixel in the lowest bit of a byte.
inline constexpr uint32_t kFillOrderLowBitFirst = 2;

// ResolutionUnit.
inline constexpr uint32_t kResolutionUnitInch = 2;
inline constexpr uint32_t kResolutionUnitCentimetre = 3;

// T4Options and T6Options bits.
inline constexpr uint32_t kT4TwoDimensional = 1;
inline constexpr uint32_t kT4Uncompressed = 2;
inline constexpr uint32_t kT4FillBits = 4; // EOL codes end on a byte boundary
// Has the value of kT4Uncompressed but belongs to another field; each must be tested together with
// its own Compression.
inline constexpr uint32_t kT6Uncompressed = 2;

} // namespace rst_tiff
