// The document information of a PDF file: version and texts, the signing and
// security settings, and the viewer settings.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/pdfread/pdf_info_header.h"

class InputStorage;

// Signing and security settings. `enabled` sends the document down the
// format-library path; the words are that path's parameters.
class RstWritePDFSigOption {
public:
    RstWritePDFSigOption() = default;
    RstWritePDFSigOption(const RstWritePDFSigOption&) = default;
    RstWritePDFSigOption& operator=(const RstWritePDFSigOption&) = default;
    virtual ~RstWritePDFSigOption() = default;

    bool enabled = false;
    // The encoded signer certificate (not owned).
    InputStorage* certificate = nullptr;
    // The image of the visible signature appearance (not owned).
    InputStorage* appearance = nullptr;
    // Words 2 to 9.
    int32_t words[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    std::string work_directory = ".";
};

class RstPDFInfo : public RstPDFInfoHeader {
public:
    // Without a source the document is written by the plain manager. With one,
    // its settings are copied and signing is switched on, whatever the
    // source's own switch says.
    explicit RstPDFInfo(const RstWritePDFSigOption* source = nullptr);
    RstPDFInfo(const RstPDFInfo&) = default;
    RstPDFInfo& operator=(const RstPDFInfo&) = default;
    virtual ~RstPDFInfo() = default;

    RstWritePDFSigOption signature;
    // Filled by the writer with the Info entry of the creation date.
    std::string creation_date;
    // Writes "/FitWindow true" into the viewer preferences.
    bool fit_window = true;
};
