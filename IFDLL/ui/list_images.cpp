/*
 * Supplies the lists with pictures and columns chosen by the target kind. The image list holds the
 * two arrows first and the kind's icon third, and MarkSortColumn and ItemImage rely on those fixed
 * positions. ColumnNameIds decides how many columns AppendColumns makes; a kind it does not know
 * gets none.
 */
#include "IFDLL/ui/list_images.h"

#include <wx/image.h>

#include "IFDLL/import_rules.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/ui/wx_text.h"
#include "platform/ui/list_column_width.h"

namespace yarnstok {

namespace {
#include "IFDLL/res/cursor_300.xpm"
#include "IFDLL/res/cursor_302.xpm"
#include "IFDLL/res/icon_200.xpm"
#include "IFDLL/res/icon_201.xpm"
#include "IFDLL/res/icon_202.xpm"
#include "IFDLL/res/icon_204.xpm"
#include "IFDLL/res/icon_205.xpm"
} // namespace

wxImageList* MakeListImages(int32_t target) {
    auto* images = new wxImageList(16, 16, true);
    images->Add(wxBitmap(icon_204_xpm));
    images->Add(wxBitmap(icon_205_xpm));
    if (target == kTargetFax)
        images->Add(wxBitmap(icon_200_xpm));
    else if (target == kTargetEMail)
        images->Add(wxBitmap(icon_201_xpm));
    else if (target == kTargetMyFax)
        images->Add(wxBitmap(icon_202_xpm));
    return images;
}

// Must name the same kinds as MakeListImages, or rows would ask for index 2 in a list of two
// images.
int ItemImage(int32_t target) {
    return target == kTargetFax || target == kTargetEMail || target == kTargetMyFax ? kItemImage
                                                                                    : -1;
}

wxCursor DragCursor(bool over_list) {
    wxImage image(over_list ? cursor_302_xpm : cursor_300_xpm);
    // Both coordinates take the same value: (1, 1) over a list, (15, 15) elsewhere. The options
    // must be set before the cursor is made from the image.
    const int hot = over_list ? 1 : 15;
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot);
    return wxCursor(image);
}

std::vector<uint32_t> ColumnNameIds(int32_t target) {
    switch (target) {
    case kTargetFaxOnly:
        return {36, 38};
    case kTargetMyFax:
        return {18, 20, 22, 24};
    case kTargetFax:
        return {28, 30};
    case kTargetEMail:
        return {32, 34};
    default:
        return {};
    }
}

void AppendColumns(wxListCtrl& list, int32_t target, const std::vector<int>& widths) {
    const std::vector<uint32_t> names = ColumnNameIds(target);
    for (size_t c = 0; c < names.size(); ++c) {
        kv::ui::CColumnTexts texts;
        texts.titles = {ToWx(LoadLangString(names[c]))};
        // The sort arrow is a picture right of the name (MarkSortColumn).
        texts.title_picture = true;
        list.AppendColumn(texts.titles[0], wxLIST_FORMAT_LEFT, c < widths.size() ? widths[c] : 100);
        kv::ui::WidenColumn(list, int(c), texts);
    }
}

void MarkSortColumn(wxListCtrl& list, int column, bool ascending) {
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        wxListItem item;
        // The mask limits the change to the image, so title and width stay as they are; -1 takes
        // away the arrow of an earlier sort.
        item.SetMask(wxLIST_MASK_IMAGE);
        item.SetImage(c == column ? (ascending ? kArrowUpImage : kArrowDownImage) : -1);
        list.SetColumn(c, item);
    }
}

} // namespace yarnstok
