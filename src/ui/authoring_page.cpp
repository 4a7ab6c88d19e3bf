// The main window's "DVD Authoring" page: chapters, language tags, join
// mode, the ISO image and the menu.
#include "jobs/menu_record.h"
#include "jobs/settings_records.h"
#include "menu/editor/menu_editor_window.h"
#include "menu/menu_layout.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"

namespace kivo {

// Builds two columns, language and chapter settings on the left, switches and the menu group on
// the right. As on the other pages, the pointers go into the page's record, here `authoring`,
// which the Show and Connect methods read, so this must run before them. The returned page has no
// parent yet.
QWidget* TForm1::BuildAuthoringPage() {
    AuthoringPageControls& c = authoring;
    auto* page = Named(new QWidget, "Tab_Authoring");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "Creating ISO files may fail. In that case, use the generated VIDEO_TS structure to burn your DVD."));

    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    c.editChapters = Named(new DigitsEdit(1, 2, page), "editChapters",
                           "Space between chapters. If 0, no chapters will be generated.");
    left->addLayout(Labelled(page, "Chapters:", c.editChapters, "[mins]"));
    c.ComboAudioLang = DropDown(page, "ComboAudioLang",
        "DVD Audio language tag. If your language is not in the list you can input it manually.", true);
    c.ComboSubLang = DropDown(page, "ComboSubLang",
        "DVD Subtitle language tag. If your language is not in the list you can input it manually.", true);
    // Both lists get the same codes in the same order. They are only suggestions: the lists are
    // editable, so a tag outside LanguageCodes can be typed or loaded.
    for (const char* code : LanguageCodes) {
        c.ComboAudioLang->addItem(QString::fromLatin1(code));
        c.ComboSubLang->addItem(QString::fromLatin1(code));
    }
    left->addLayout(Labelled(page, "Audio Language:", c.ComboAudioLang));
    left->addLayout(Labelled(page, "Subtitles Language:", c.ComboSubLang));
    left->addStretch(1);
    // Both columns are added with stretch 1, so they share spare width equally.
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    c.chkDvdJoin = Check(page, "chkDvdJoin", "Join Mode", "Join all the movies in one single track (DVD Movie)");
    c.chkDvdFade = Check(page, "chkDvdFade", "Faded Join", "Fade-out and fade-in will be used between joined movies");
    c.ChkIso = Check(page, "ChkIso", "Create ISO", "Select to create a DVD ISO image in the end of the process.");
    right->addWidget(c.chkDvdJoin);
    right->addWidget(c.chkDvdFade);
    right->addWidget(c.ChkIso);
    c.GroupBoxMenus = Named(new QGroupBox(" Menus ", page), "GroupBoxMenus");
    auto* menus = new QVBoxLayout(c.GroupBoxMenus);
    menus->setContentsMargins(GroupMargins);
    c.chkMenu = Check(c.GroupBoxMenus, "chkMenu", "Use KIVO Menu");
    c.btnEditMenu = Button(c.GroupBoxMenus, "btnEditMenu", "Edit Menu");
    menus->addWidget(c.chkMenu);
    menus->addWidget(c.btnEditMenu);
    right->addWidget(c.GroupBoxMenus);
    right->addStretch(1);
    row->addLayout(right, 1);
    layout->addLayout(row, 1);
    return page;
}

void TForm1::ShowAuthoringOptions(const RunOptions& o) {
    const AuthoringPageControls& c = authoring;
    c.editChapters->setText(ToQ(o.chapters));
    // A tag from the list is selected and shown. An unlisted one replaces only the edit text and
    // leaves the current index where it was, so the text, not the index, tells which language is
    // set.
    SetComboText(c.ComboAudioLang, o.audioLanguage);
    SetComboText(c.ComboSubLang, o.subtitleLanguage);
    c.chkDvdJoin->setChecked(o.joinMode);
    c.chkDvdFade->setChecked(o.fadedJoin);
    c.ChkIso->setChecked(o.createIso);
    c.chkMenu->setChecked(o.useMenu);
}

void TForm1::ConnectAuthoringPage() {
    const AuthoringPageControls& c = authoring;
    FollowOption(c.chkDvdJoin, &RunOptions::joinMode);
    FollowOption(c.chkDvdFade, &RunOptions::fadedJoin);
    FollowOption(c.ChkIso, &RunOptions::createIso);
    FollowOption(c.chkMenu, &RunOptions::useMenu);
    FollowOption(c.ComboAudioLang, &RunOptions::audioLanguage);
    FollowOption(c.ComboSubLang, &RunOptions::subtitleLanguage);
    FollowOption(c.editChapters, &RunOptions::chapters);

    // chkDvdJoinClick takes the join mode from Options() and not from the box, so the option must
    // already hold the new state when it runs. Keep this after the FollowOption line for the same
    // box: Qt calls the slots of a signal in the order of their connection.
    OnToggled(c.chkDvdJoin, &TForm1::chkDvdJoinClick);
    OnClicked(c.btnEditMenu, &TForm1::btnEditMenuClick);
}

void TForm1::chkDvdJoinClick() {
    // The fade is a way of joining; its own tick stays as it is.
    authoring.chkDvdFade->setEnabled(authoring.chkDvdJoin->isChecked());
    // A joined disc has one title, so only its first menu item stays.
    SetJoinVisibility(MenuLayout(), Options().joinMode);
}

void TForm1::btnEditMenuClick() {
    // The menu switch is checked at the click; with it off, the button does nothing and the layout
    // stays untouched.
    if (!Options().useMenu) return;
    // chkDvdJoinClick does this only when the join tick toggles. Repeating it here brings the
    // layout into line with the current mode before the editor opens on it, even if the tick was
    // never touched.
    SetJoinVisibility(MenuLayout(), Options().joinMode);
    EditMenu(MenuLayout());
}

}  // namespace kivo
