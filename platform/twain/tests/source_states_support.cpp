/*
 * Runs one fixed list of triplets against a data source's DS_Entry and checks each answer.
 * LoadSource opens a plugin and returns its entry; RunStateTable goes down kTable, builds the
 * structure that the row's Data value names, makes the call and compares the return code, then the
 * condition code or the results. The rows are one continuous session with the same source: a
 * success may move its state, so a row depends on the rows above it, and adding or moving one
 * affects those that follow.
 */
#include "source_states_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>

#include "platform/twain/one_value.h"
#include "platform/twain/twain_config.h"
#include "platform/twain/twain_names.h"
#include "platform/twain/twain_window.h"

namespace twain_states {

namespace {

using kv::twain::CodeName;
using kv::twain::NameKind;

// What a step hands the source.
enum class Data {
    // A null data pointer. Rows for triplets that need a structure expect TWCC_BADVALUE; the one
    // for an unsupported triplet expects TWCC_BADPROTOCOL.
    None,
    GetCount,   // TW_CAPABILITY for CAP_XFERCOUNT, no container
    SetCount,   // TW_CAPABILITY CAP_XFERCOUNT = 1 in a one-value container
    SetListed,  // TW_CAPABILITY CAP_XFERCOUNT in an enumeration container
    GetUnknown, // TW_CAPABILITY for a capability no source has
    Interface,  // TW_USERINTERFACE with the test's window
    OurEvent,   // TW_EVENT carrying the source's notification
    OtherEvent, // TW_EVENT carrying an unrelated message
    Pending,    // TW_PENDINGXFERS
    Status,     // TW_STATUS
    Info,       // TW_IMAGEINFO
    Image,      // TW_HANDLE
    Identity,   // TW_IDENTITY
};

struct Step {
    // Serves as a label in the failure trace: nothing compares it with the source, so keep it in
    // step with the rows by hand.
    const char* state; // where the source is before the step
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    Data data;
    TW_UINT16 rc;
    TW_UINT16 cc; // read from DAT_STATUS after a failure; after a success,
                  // the event's message (DAT_EVENT) or the pending count
};

constexpr TW_UINT16 kNoCap = 0x8fff;

// clang-format off
const Step kTable[] = {
    {"3", DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::GetCount, TWRC_FAILURE, TWCC_SEQERROR},
    {"3", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::Interface, TWRC_FAILURE, TWCC_SEQERROR},
    {"3", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::Info, TWRC_FAILURE, TWCC_SEQERROR},
    {"3", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, TWRC_FAILURE, TWCC_SEQERROR},
    {"3", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, Data::Identity, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, Data::Identity, TWRC_FAILURE, TWCC_SEQERROR},
    {"4", DG_CONTROL, DAT_STATUS, MSG_GET, Data::Status, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_STATUS, MSG_SET, Data::Status, TWRC_FAILURE, TWCC_BADPROTOCOL},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::None, TWRC_FAILURE, TWCC_BADVALUE},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::GetCount, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::GetUnknown, TWRC_FAILURE, TWCC_CAPUNSUPPORTED},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, Data::GetCount, TWRC_FAILURE, TWCC_CAPBADOPERATION},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::SetListed, TWRC_FAILURE, TWCC_BADVALUE},
    {"4", DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::SetCount, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::Interface, TWRC_FAILURE, TWCC_SEQERROR},
    {"4", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Data::Pending, TWRC_FAILURE, TWCC_SEQERROR},
    {"4", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, TWRC_FAILURE, TWCC_SEQERROR},
    {"4", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Image, TWRC_FAILURE, TWCC_SEQERROR},
    {"4", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::OurEvent, TWRC_NOTDSEVENT, MSG_NULL},
    {"4", DG_CONTROL, DAT_XFERGROUP, MSG_GET, Data::None, TWRC_FAILURE, TWCC_BADPROTOCOL},
    {"4", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::None, TWRC_FAILURE, TWCC_BADVALUE},
    {"4", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::Interface, TWRC_SUCCESS, 0},
    {"5", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::Interface, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::SetCount, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::GetCount, TWRC_SUCCESS, 0},
    {"5", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::Info, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Data::Pending, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_EVENT, MSG_GET, Data::OurEvent, TWRC_FAILURE, TWCC_BADPROTOCOL},
    {"5", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::OtherEvent, TWRC_NOTDSEVENT, MSG_NULL},
    {"5", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::OurEvent, TWRC_DSEVENT, MSG_XFERREADY},
    {"6", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::OurEvent, TWRC_NOTDSEVENT, MSG_NULL},
    {"6", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::None, TWRC_FAILURE, TWCC_BADVALUE},
    {"6", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::Info, TWRC_SUCCESS, 0},
    {"6", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::Info, TWRC_SUCCESS, 0},
    {"6", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_SET, Data::Image, TWRC_FAILURE, TWCC_BADPROTOCOL},
    {"6", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Image, TWRC_XFERDONE, 0},
    {"7", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::Info, TWRC_FAILURE, TWCC_SEQERROR},
    {"7", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Image, TWRC_FAILURE, TWCC_SEQERROR},
    {"7", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, TWRC_FAILURE, TWCC_SEQERROR},
    {"7", DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, Data::Pending, TWRC_FAILURE, TWCC_BADPROTOCOL},
    {"7", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Data::Pending, TWRC_SUCCESS, 0},
    {"5", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Image, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::Interface, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::Interface, TWRC_SUCCESS, 0},
    {"5", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::OurEvent, TWRC_DSEVENT, MSG_XFERREADY},
    {"6", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, TWRC_SUCCESS, 0},
    {"5", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::Interface, TWRC_FAILURE, TWCC_SEQERROR},
    {"5", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::Interface, TWRC_SUCCESS, 0},
    {"4", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, TWRC_SUCCESS, 0},
    {"3", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, TWRC_FAILURE, TWCC_SEQERROR},
};
// clang-format on

std::string Describe(const Step& s) {
    return std::string("state ") + s.state + ": " + CodeName(NameKind::Group, s.dg) + " " +
           CodeName(NameKind::Dat, s.dat) + " " + CodeName(NameKind::Msg, s.msg);
}

} // namespace

// A failed load is remembered as well: null goes into the map, and later calls for that file
// return it without trying again.
DSENTRYPROC LoadSource(const std::string& file) {
    static std::map<std::string, DSENTRYPROC> loaded;
    auto it = loaded.find(file);
    if (it != loaded.end())
        return it->second;
    const std::string path = kv::twain::SourceFolder() + "/" + file;
    // RTLD_NODELETE keeps the library mapped for the life of the process, so the cached entry
    // stays valid although the handle is not stored.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    DSENTRYPROC entry =
        lib != nullptr ? reinterpret_cast<DSENTRYPROC>(::dlsym(lib, "DS_Entry")) : nullptr;
    loaded[file] = entry;
    return entry;
}

// The source has to be closed on entry, as the first rows expect state 3; the last rows close it
// again, so a full run leaves it as it was.
void RunStateTable(DSENTRYPROC entry) {
    ASSERT_NE(entry, nullptr);
    TW_IDENTITY app{};
    TW_IDENTITY self{};
    ASSERT_EQ(entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &self), TWRC_SUCCESS);
    EXPECT_GT(std::string(self.ProductName).size(), 0u);
    // The plus passes gtest a promoted copy instead of a reference to the field inside the
    // structure.
    EXPECT_EQ(+self.SupportedGroups, DG_CONTROL | DG_IMAGE);
    // Lives through the whole table: the notification posted at MSG_ENABLEDS waits here until a
    // later row takes it.
    kv::twain::QueueWindow window;
    for (const Step& step : kTable) {
        SCOPED_TRACE(Describe(step));
        // Made anew for each row, so that whatever is found in them after the call comes from this
        // row. The identity is a copy, which keeps self unchanged if the source writes to it.
        TW_CAPABILITY cap{};
        TW_USERINTERFACE ui{};
        kv::twain::Message message{};
        TW_EVENT event{};
        TW_PENDINGXFERS pending{};
        TW_STATUS status{};
        TW_IMAGEINFO info{};
        TW_HANDLE image = nullptr;
        TW_IDENTITY identity = self;
        void* data = nullptr;
        switch (step.data) {
        case Data::None:
            break;
        case Data::GetCount:
        case Data::GetUnknown:
            cap.Cap = step.data == Data::GetCount ? CAP_XFERCOUNT : kNoCap;
            data = &cap;
            break;
        case Data::SetCount:
        case Data::SetListed:
            cap.Cap = CAP_XFERCOUNT;
            // The container really holds one value in both cases; ConType alone calls it an
            // enumeration, and on that the source must answer TWCC_BADVALUE.
            cap.ConType = step.data == Data::SetCount ? TWON_ONEVALUE : TWON_ENUMERATION;
            cap.hContainer = kv::twain::MakeOneValue(TWTY_INT16, 1);
            data = &cap;
            break;
        case Data::Interface:
            ui.hParent = static_cast<kv::twain::Window*>(&window);
            // Set to true so that the check after enabling can tell that the source turned it to
            // false.
            ui.ModalUI = TW_TRUE;
            data = &ui;
            break;
        case Data::OurEvent:
        case Data::OtherEvent:
            // Uses the source's own posted message if one is queued, else builds one of the same
            // kind. In states 4 and 6 the queue is empty, so the source must turn down a built
            // notification because of its state. In the first state 5 the MSG_GET row takes the
            // queued message, so the MSG_PROCESSEVENT row after it sends a built one and must
            // still get MSG_XFERREADY.
            if (step.data == Data::OurEvent && !window.Take(&message))
                message = {&window, kv::twain::kSourceNotifyMessage, 0, 0};
            if (step.data == Data::OtherEvent)
                message = {&window, 0x0200, 0, 0};
            event.pEvent = &message;
            // A value the source has to overwrite: MSG_NULL is 0, and an untouched zero would pass
            // for it.
            event.TWMessage = 0xffff;
            data = &event;
            break;
        case Data::Pending:
            // Nonzero for the same reason, as the check below expects the source to write 0.
            pending.Count = 0x5555;
            data = &pending;
            break;
        case Data::Status:
            data = &status;
            break;
        case Data::Info:
            data = &info;
            break;
        case Data::Image:
            data = &image;
            break;
        case Data::Identity:
            data = &identity;
            break;
        }
        const TW_UINT16 rc = entry(&app, step.dg, step.dat, step.msg, data);
        EXPECT_EQ(CodeName(NameKind::ReturnCode, rc), CodeName(NameKind::ReturnCode, step.rc));
        if (rc == TWRC_FAILURE) {
            TW_STATUS why{};
            ASSERT_EQ(entry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &why), TWRC_SUCCESS);
            EXPECT_EQ(CodeName(NameKind::Condition, why.ConditionCode),
                      CodeName(NameKind::Condition, step.cc));
            // The status is read once.
            ASSERT_EQ(entry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &why), TWRC_SUCCESS);
            EXPECT_EQ(+why.ConditionCode, TWCC_SUCCESS);
        }
        // For this triplet cc holds a message, not a condition: MSG_XFERREADY with TWRC_DSEVENT,
        // MSG_NULL with TWRC_NOTDSEVENT. The MSG_GET row fails instead, and its cc was compared
        // above.
        if (step.dat == DAT_EVENT && step.msg == MSG_PROCESSEVENT) {
            EXPECT_EQ(CodeName(NameKind::Msg, event.TWMessage), CodeName(NameKind::Msg, step.cc));
        }
        if (step.dat == DAT_USERINTERFACE && step.msg == MSG_ENABLEDS && rc == TWRC_SUCCESS) {
            EXPECT_EQ(+ui.ModalUI, TW_FALSE);
            // Holds at the second enabling too only because the first notification was taken from
            // the queue in between.
            EXPECT_EQ(window.Pending(), 1u) << "the source announced itself once";
        }
        if (step.dat == DAT_STATUS && rc == TWRC_SUCCESS) {
            EXPECT_EQ(+status.ConditionCode, TWCC_SUCCESS) << "the last failure was read already";
        }
        // After MSG_GET the container comes from the source; after MSG_SET it is the test's own,
        // so there is nothing to learn from it.
        if (step.dat == DAT_CAPABILITY && rc == TWRC_SUCCESS && step.msg == MSG_GET) {
            TW_UINT16 type = 0;
            TW_UINT32 item = 0;
            EXPECT_EQ(+cap.ConType, TWON_ONEVALUE);
            ASSERT_TRUE(kv::twain::ReadOneValue(cap.hContainer, &type, &item));
            EXPECT_EQ(type, TWTY_INT16);
        }
        if (step.dat == DAT_IMAGEINFO && rc == TWRC_SUCCESS) {
            EXPECT_GT(+info.ImageWidth, 0);
            EXPECT_GT(+info.ImageLength, 0);
            EXPECT_GT(+info.XResolution.Whole, 0);
        }
        if (step.dat == DAT_IMAGENATIVEXFER) {
            // Checked both ways: a finished transfer must give a handle and a refused one must
            // leave it null.
            EXPECT_EQ(image != nullptr, rc == TWRC_XFERDONE);
            if (image != nullptr) {
                EXPECT_GT(GlobalSize(image), 40u);
            }
        }
        if (step.dat == DAT_PENDINGXFERS && rc == TWRC_SUCCESS) {
            EXPECT_EQ(+pending.Count, 0) << "one page, on the glass";
        }
        // Frees the test's own container after MSG_SET and the source's after MSG_GET; the
        // application owns both, as it does the image.
        if (cap.hContainer != nullptr)
            GlobalFree(cap.hContainer);
        if (image != nullptr)
            GlobalFree(image);
    }
}

} // namespace twain_states
