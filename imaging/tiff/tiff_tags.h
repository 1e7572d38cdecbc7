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
inline constexpr uint16_t kTagImageWidth = 256;
inline constexpr uint16_t kTagImageLength = 257;
inline constexpr uint16_t kTagBitsPerSample = 258;
inline constexpr uint16_t kTagCompression = 259;
inline constexpr uint16_t kTagPhotometricInterpretation = 262;
inline constexpr uint16_t kTagThreshholding = 263;
inline constexpr uint16_t kTagFillOrder = 266;
inline constexpr uint16_t kTagDocumentName = 269;
inline constexpr uint16_t kTagImageDescription = 270;
inline constexpr uint16_t kTagMake = 271;
inline constexpr uint16_t kTagModel = 272;
inline constexpr uint16_t kTagStripOffsets = 273;
inline constexpr uint16_t kTagOrientation = 274;
inline constexpr uint16_t kTagSamplesPerPixel = 277;
inline constexpr uint16_t kTagRowsPerStrip = 278;
inline constexpr uint16_t kTagStripByteCounts = 279;
inline constexpr uint16_t kTagXResolution = 282;
inline constexpr uint16_t kTagYResolution = 283;
inline constexpr uint16_t kTagXPosition = 286;
inline constexpr uint16_t kTagYPosition = 287;
inline constexpr uint16_t kTagT4Options = 292;
inline constexpr uint16_t kTagT6Options = 293;
inline constexpr uint16_t kTagResolutionUnit = 296;
inline constexpr uint16_t kTagPageNumber = 297;
inline constexpr uint16_t kTagSoftware = 305;
inline constexpr uint16_t kTagDateTime = 306;
inline constexpr uint16_t kTagArtist = 315;
inline constexpr uint16_t kTagHostComputer = 316;
inline constexpr uint16_t kTagWhitePoint = 318;
inline constexpr uint16_t kTagPrimaryChromaticities = 319;
inline constexpr uint16_t kTagColorMap = 320;
inline constexpr uint16_t kTagTileOffsets = 324;
inline constexpr uint16_t kTagTileByteCounts = 325;
inline constexpr uint16_t kTagBadFaxLines = 326;
inline constexpr uint16_t kTagCleanFaxData = 327;
inline constexpr uint16_t kTagConsecutiveBadFaxLines = 328;
inline constexpr uint16_t kTagSubIFDs = 330;
inline constexpr uint16_t kTagTargetPrinter = 337;
inline constexpr uint16_t kTagIndexed = 346;
inline constexpr uint16_t kTagGlobalParametersIFD = 400;
inline constexpr uint16_t kTagProfileType = 401;
inline constexpr uint16_t kTagFaxProfile = 402;
inline constexpr uint16_t kTagCodingMethods = 403;
inline constexpr uint16_t kTagVersionYear = 404;
inline constexpr uint16_t kTagModeNumber = 405;
inline constexpr uint16_t kTagDecode = 433;
inline constexpr uint16_t kTagImageBaseColor = 434;
inline constexpr uint16_t kTagJPEGProc = 512;
inline constexpr uint16_t kTagJPEGInterchangeFormat = 513;
inline constexpr uint16_t kTagJPEGInterchangeFormatLength = 514;
inline constexpr uint16_t kTagJPEGRestartInterval = 515;
inline constexpr uint16_t kTagYCbCrCoefficients = 529;
inline constexpr uint16_t kTagYCbCrSubSampling = 530;
inline constexpr uint16_t kTagYCbCrPositioning = 531;
inline constexpr uint16_t kTagStripRowCounts = 559;
inline constexpr uint16_t kTagCopyright = 33432;
inline constexpr uint16_t kTagICCProfile = 34675;
inline constexpr uint16_t kTagImageLayer = 34732;

// ---------------------------------------------------------------------------
// Field types

inline constexpr uint16_t kTypeByte = 1;
inline constexpr uint16_t kTypeASCII = 2;
inline constexpr uint16_t kTypeShort = 3;
inline constexpr uint16_t kTypeLong = 4;
inline constexpr uint16_t kTypeRational = 5;
inline constexpr uint16_t kTypeSByte = 6;
inline constexpr uint16_t kTypeUndefined = 7;
inline constexpr uint16_t kTypeSShort = 8;
inline constexpr uint16_t kTypeSLong = 9;
inline constexpr uint16_t kTypeSRational = 10;
inline constexpr uint16_t kTypeFloat = 11;
inline constexpr uint16_t kTypeDouble = 12;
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
inline constexpr uint32_t kCompressionPackBits = 32773;

// ---------------------------------------------------------------------------
// Field values

// The header.
inline constexpr uint16_t kByteOrderII = 0x4949;
inline constexpr uint16_t kByteOrderMM = 0x4D4D;
inline constexpr uint16_t kVersion = 42;

// NewSubfileType bits.
inline constexpr uint32_t kSubfilePage = 2; // one page of a multi-page document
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
inline constexpr uint32_t kPhotometricICCLab = 9;
inline constexpr uint32_t kPhotometricITULab = 10;

// FillOrder: 2 puts the first pixel in the lowest bit of a byte.
inline constexpr uint32_t kFillOrderLowBitFirst = 2;

// ResolutionUnit.
inline constexpr uint32_t kResolutionUnitInch = 2;
inline constexpr uint32_t kResolutionUnitCentimetre = 3;

// T4Options and T6Options bits.
inline constexpr uint32_t kT4TwoDimensional = 1;
inline constexpr uint32_t kT4Uncompressed = 2;
inline constexpr uint32_t kT4FillBits = 4; // EOL codes end on a byte boundary
inline constexpr uint32_t kT6Uncompressed = 2;

} // namespace rst_tiff
