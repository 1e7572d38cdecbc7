// The folder shares the editor made for server entries, and the share-data
// file "Data.dat" that records them on this computer: the document holds one
// CQuillmereShares over its history.
//
// The file is read after every successful read of the device's book and
// written after every write of the printer book. A file of another version
// or a damaged one is set aside as "Data.dat.bad" (it is the only record of
// the shares and accounts the editor made), never deleted; a write goes to
// a private temporary file that replaces the old one only when complete.
//
// The share steps carry out what the folder-sharing wizard recorded in the
// server entries' share data: after a printer write they share new folders,
// end the shares of deleted or changed entries and create the scan-service
// user when needed; after a device read they offer to share again the
// managed folders that are no longer shared. They work in process or
// through the elevated object (m_bElevate), over a CShareSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AddressBook/model/adr_history.h"
#include "AddressBook/share/share_system.h"

class CQuillmereShares {
public:
    CQuillmereShares(CAdrHistory& history, CShareSystem& system);
    ~CQuillmereShares();
    CQuillmereShares(const CQuillmereShares&) = delete;
    CQuillmereShares& operator=(const CQuillmereShares&) = delete;

    // The share-data file.
    // The folder, ending with "/"; empty when the application-data folder is unknown.
    std::string GetShareDataFolder() const;
    // The file's path; empty with the folder.
    std::string GetShareDataPath() const;
    // Reads the file into the scan-user members and the history's share
    // list; true, also when there is no file. False when the file was set
    // aside for its version (silently, members kept) or as damaged (message
    // 191, scan user forgotten, share list emptied).
    bool ReadShareData();
    // Writes the scan-user members and the share list (records of server id
    // 0 or without share name left out); false after message 61315 when the
    // file cannot be written, the previous file then kept as it was.
    bool WriteShareData();
    // The damaged-file handling: message 191, everything forgotten, the file set aside.
    void DiscardShareDataFile();

    // The share steps; 0 or -1, each showing its own failure.
    int32_t CreateScanUser(const std::u16string& user, const std::u16string& password);
    int32_t ShareFolder(const std::u16string& folder, const std::u16string& share,
                        const std::u16string& user, const std::u16string& password);
    int32_t UnshareFolder(const std::u16string& computer, const std::u16string& share,
                          const std::u16string& user);
    // 1 when carried out or nothing to do, 0 on failure.
    int32_t ApplyShare(CAdrShareData& share);
    int32_t RemoveShare(CAdrShareData& share);
    // Inside the history step of a successful printer write, with the book
    // as written. A managed share that could not be made stays in the list
    // unshared, and every later call tries it again.
    void ApplyShareChanges(CAdrData& book);
    // After a successful device read: each managed folder of the current
    // book that is not shared raises question 104; Yes shares it again for
    // the user and password of its own share data.
    void CheckSharesAtStart(bool printer_online);

    // The computer's shares and accounts the steps work on.
    CShareSystem& System() const { return m_System; }

    int32_t m_nScanUser = 0; // 1 when the editor created the scan-service user
    std::u16string m_strScanUser;
    std::u16string m_strScanPassword;
    int32_t m_bElevate;                           // the share steps go through the elevated object
    std::unique_ptr<CEasySetting> m_pEasySetting; // made on first need, kept
    void* m_pOwner = nullptr;                     // the main window, owner of the elevated calls

private:
    void ForgetScanUser();
    int Show(uint32_t id, const std::u16string& text, uint32_t style) const;
    // Sets the file aside as "Data.dat.bad".
    void SetFileAside(const std::string& path) const;

    CAdrHistory& m_History;
    CShareSystem& m_System;
};
