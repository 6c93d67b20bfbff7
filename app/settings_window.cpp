// brindlequillworth-settings-window: the settings window. One dialog that shows
// what link.txt holds and whether mail links reach the handler, lets the user
// choose the web mail and account and try them, and, when the handler could
// not open a link, says why and what to do. It reads link.txt when it starts,
// and writes it only when Save is pressed (Enter, while the choices differ
// from link.txt); closing with unsaved choices asks first. One window at a
// time: a second start hands its failure, if any, to the first and brings it
// to the front. It never opens anything on its own from what the handler
// hands it.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "desktop.h"
#include "failures.h"
#include "handler.h"
#include "mail_fields.h"
#include "settings.h"
#include "settings_window_ids.h"
#include "template_rule.h"

namespace {

const char title[] = "Brindlequillworth Settings";
const char other_label[] = "Another web mail (an address of your own)";
// Held while a settings window runs, so that a second start finds the first.
const char instance_name[] = "Local\\Brindlequillworth.SettingsWindow";
// The most a failure handed over may hold: the link and the address are at
// most about 32 KB each, as a command line is.
constexpr DWORD failure_capacity = 256 * 1024;
constexpr LRESULT other_item = -1; // the item data of other_label

char template_path[path_capacity]; // link.txt beside this program
bool template_found;

char saved_line[line_capacity]; // what link.txt held when last read or saved
bool saved_check;               // whether mail links are checked at logon
HFONT heading_font;             // the failure page's heading, bold

// What the handler handed over when a click opened nothing: the reason, the
// link and the address, each NUL-terminated, one after the other, in memory
// of this window's own (null: no failure).
char *handed;
DWORD handed_size;
const char *handed_reason, *handed_link, *handed_address;

// Takes size bytes at data as the failure handed over, replacing the one
// before; false when they do not hold three NUL-terminated parts whole.
bool take_failure(const char *data, size_t size) {
    if (size == 0 || size > failure_capacity) return false;
    const char *parts[3];
    size_t at = 0;
    for (const char *&part : parts) {
        const void *terminator = at < size ? memchr(data + at, 0, size - at) : nullptr;
        if (!terminator) return false;
        part = data + at;
        at = static_cast<size_t>(static_cast<const char *>(terminator) - data) + 1;
    }
    char *copy = static_cast<char *>(malloc(at));
    if (!copy) return false;
    memcpy(copy, data, at);
    free(handed);
    handed = copy;
    handed_size = static_cast<DWORD>(at);
    handed_reason = copy;
    handed_link = copy + (parts[1] - data);
    handed_address = copy + (parts[2] - data);
    return true;
}

// Reads the failure the handler handed over: "--failure HANDLE", a mapping
// that holds the reason, the link and the address. A mapping that does not
// hold all three whole is ignored.
void read_failure(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "--failure") != 0) return;
    char *end = nullptr;
    unsigned long long value = strtoull(argv[2], &end, 10);
    if (!end || *end || value == 0) return;
    HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
    const char *view = static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!view) return;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view, &region, sizeof region) != 0)
        take_failure(view,
                     region.RegionSize < failure_capacity ? region.RegionSize : failure_capacity);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// text with the controls that a template may not hold escaped as \xNN, as the
// preview prints them, into out.
void escape_controls(const char *text, char *out, size_t size) {
    size_t used = 0;
    for (const char *s = text; *s && used + 5 < size;) {
        bool control;
        size_t n = next_character(s, &control);
        for (size_t i = 0; i < n && used + 5 < size; i++, s++) {
            if (control)
                used += static_cast<size_t>(
                    snprintf(out + used, size - used, "\\x%02x", static_cast<unsigned char>(*s)));
            else
                out[used++] = *s;
        }
    }
    out[used] = 0;
}

void set_text(HWND dialog, int id, const char *text) {
    SetDlgItemTextA(dialog, id, text);
}

bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The service chosen in the list (null: another web mail).
const service *chosen_service(HWND dialog) {
    LRESULT item = SendDlgItemMessageA(dialog, IDC_SERVICE, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR) return nullptr;
    LRESULT index = SendDlgItemMessageA(dialog, IDC_SERVICE, CB_GETITEMDATA, item, 0);
    if (index < 0 || static_cast<size_t>(index) >= service_count) return nullptr;
    return &services[index];
}

// The line the choices make, or false with the reason.
bool chosen_line(HWND dialog, char (&line)[line_capacity], char *why, size_t size) {
    const service *own = chosen_service(dialog);
    if (!own) {
        char text[2 * line_capacity];
        GetDlgItemTextA(dialog, IDC_CUSTOM, text, sizeof text);
        if (strlen(text) >= static_cast<size_t>(line_capacity)) {
            snprintf(why, size, "The address is longer than %d bytes.", line_capacity - 1);
            return false;
        }
        active_template active = recognise_line(text);
        if (active.status != compose_ok) {
            failure_facts facts;
            facts.line = text;
            char sentence[sentence_capacity];
            failure_text(failure_of(active.status, open_no_opener), facts, audience_none, sentence);
            snprintf(why, size, "Mail links would open nothing: %s", sentence);
            return false;
        }
        // A line that link.txt holds already stays acceptable as it is.
        char reason[256];
        if (strcmp(text, saved_line) != 0 && !check_custom(text, reason, sizeof reason)) {
            snprintf(why, size, "The address is refused: %s.", reason);
            return false;
        }
        memcpy(line, text, strlen(text) + 1);
        return true;
    }
    const service *t = template_of(own->service, checked(dialog, IDC_WHOLE_LINK));
    char typed[2 * line_capacity] = "", account[line_capacity] = "", reason[256];
    if (takes_account(*t)) GetDlgItemTextA(dialog, IDC_ACCOUNT, typed, sizeof typed);
    if (!take_account(typed, account, reason, sizeof reason)) {
        snprintf(why, size, "The account is refused: %s.", reason);
        return false;
    }
    if (!template_line(*t, account, line)) {
        snprintf(why, size, "The account is too long.");
        return false;
    }
    return true;
}

// Whether the choices on screen differ from what link.txt holds; choices
// that make no line count as unsaved.
bool unsaved(HWND dialog) {
    char line[line_capacity], why[sentence_capacity + 64];
    return !chosen_line(dialog, line, why, sizeof why) || strcmp(line, saved_line) != 0 ||
           checked(dialog, IDC_CHECK_AT_LOGIN) != saved_check;
}

// Save is the default button, which Enter presses, only while there is
// something to save; otherwise Enter does nothing.
void set_default_button(HWND dialog, bool save) {
    SendMessageA(dialog, DM_SETDEFID, save ? IDC_SAVE : IDOK, 0);
    SendDlgItemMessageA(dialog, IDC_SAVE, BM_SETSTYLE, save ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                        TRUE);
}

// The address the sample link opens with the choices on screen, or why it
// opens nothing: compose_ok with *address a new heap string, or the reason in
// why.
compose_status sample_address(HWND dialog, char **address, char *why, size_t size) {
    *address = nullptr;
    char line[line_capacity];
    if (!chosen_line(dialog, line, why, size)) return compose_not_web;
    char sample[4 * 1024];
    GetDlgItemTextA(dialog, IDC_SAMPLE, sample, sizeof sample);
    char *link = nullptr;
    compose_status status = link_from_text(sample[0] ? sample : nullptr, &link);
    if (status == compose_ok) status = compose(link, line, address);
    free(link);
    if (status != compose_ok) {
        failure_facts facts;
        facts.line = line;
        char sentence[sentence_capacity];
        failure_text(failure_of(status, open_no_opener), facts, audience_none, sentence);
        snprintf(why, size, "nothing: %s", sentence);
    }
    return status;
}

// Shows what the sample link opens with the choices as they stand, which
// controls count for the chosen service, and which button Enter presses.
void update(HWND dialog) {
    const service *own = chosen_service(dialog);
    const service *whole = own ? template_of(own->service, true) : nullptr;
    // The box is the user's to change only where the service takes both;
    // elsewhere it shows what the service takes: ticked where it only reads
    // the whole link, clear where it only takes the fields.
    bool both = own && whole && whole != own;
    EnableWindow(GetDlgItem(dialog, IDC_WHOLE_LINK), both);
    if (!both)
        CheckDlgButton(dialog, IDC_WHOLE_LINK,
                       own && own->whole_link ? BST_CHECKED : BST_UNCHECKED);
    bool account = own && takes_account(*own);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNT), account);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNT_LABEL), account);
    set_text(dialog, IDC_ACCOUNT_NOTE,
             !own      ? ""
             : account ? "Empty: the account your browser shows first."
                       : "Uses the account your browser is signed in to.");
    EnableWindow(GetDlgItem(dialog, IDC_CUSTOM), !own);
    EnableWindow(GetDlgItem(dialog, IDC_CUSTOM_LABEL), !own);
    set_default_button(dialog, unsaved(dialog));

    char *address = nullptr, why[sentence_capacity + 64];
    compose_status status = sample_address(dialog, &address, why, sizeof why);
    set_text(dialog, IDC_ADDRESS, status == compose_ok ? address : why);
    free(address);
}

// A choice changed: what was said about the last save or test no longer holds.
void on_choice_changed(HWND dialog) {
    set_text(dialog, IDC_RESULT, "");
    set_text(dialog, IDC_TEST_RESULT, "");
    update(dialog);
}

// Shows what link.txt holds, and keeps its line to tell unsaved choices by.
void show_active(HWND dialog) {
    char text[2 * line_capacity + sentence_capacity];
    if (!template_found) {
        saved_line[0] = 0;
        set_text(dialog, IDC_ACTIVE, "none: the path of this program is too long");
        return;
    }
    active_template active = recognise_file(template_path);
    describe_active(active, template_path, text, sizeof text);
    // An account written by hand may hold controls, bidirectional ones too.
    char shown[4 * sizeof text];
    escape_controls(text, shown, sizeof shown);
    set_text(dialog, IDC_ACTIVE, shown);
    memcpy(saved_line, active.line, sizeof saved_line);
}

void show_status(HWND dialog) {
    mail_default_found found = mail_default();
    char said[3 * sizeof found.who];
    describe_status(found, true, said, sizeof said);
    set_text(dialog, IDC_STATUS, said);
}

// The list of services, with what link.txt holds chosen.
void fill_choices(HWND dialog) {
    active_template active = template_found ? recognise_file(template_path) : active_template{};
    LRESULT selected = 0;
    for (size_t i = 0; i < service_count; i++) {
        if (!services[i].own) continue;
        char label[256];
        snprintf(label, sizeof label, "%s: %s", services[i].name, services[i].account);
        LRESULT item = SendDlgItemMessageA(dialog, IDC_SERVICE, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(label));
        SendDlgItemMessageA(dialog, IDC_SERVICE, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
        if (active.chosen && strcmp(active.chosen->service, services[i].service) == 0)
            selected = item;
    }
    LRESULT other = SendDlgItemMessageA(dialog, IDC_SERVICE, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(other_label));
    SendDlgItemMessageA(dialog, IDC_SERVICE, CB_SETITEMDATA, other, other_item);
    char line[line_capacity];
    if (!active.chosen && template_found && read_template(template_path, line) == compose_ok) {
        selected = other;
        set_text(dialog, IDC_CUSTOM, line);
    }
    SendDlgItemMessageA(dialog, IDC_SERVICE, CB_SETCURSEL, selected, 0);
    if (active.chosen) {
        CheckDlgButton(dialog, IDC_WHOLE_LINK,
                       active.chosen->whole_link && !active.chosen->own ? BST_CHECKED
                                                                        : BST_UNCHECKED);
        set_text(dialog, IDC_ACCOUNT, active.account);
    }
}

void copy_to_clipboard(HWND dialog, const char *text) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0 || !OpenClipboard(dialog)) return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(wchar_t) * static_cast<size_t>(units));
    if (memory) {
        auto *wide = static_cast<wchar_t *>(GlobalLock(memory));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

// Sends the sample link with the choices on screen, saved or not, to the
// same opener the handler uses, and says what became of it.
void test(HWND dialog) {
    char *address = nullptr, why[sentence_capacity + 64];
    compose_status status = sample_address(dialog, &address, why, sizeof why);
    if (status != compose_ok) {
        set_text(dialog, IDC_TEST_RESULT, why);
        return;
    }
    size_t length = strlen(address);
    open_result result = open_address(address);
    free(address);
    if (result == opened) {
        set_text(dialog, IDC_TEST_RESULT, "Handed the address to your browser.");
        return;
    }
    failure_facts facts;
    facts.address_length = length;
    char sentence[sentence_capacity];
    failure_text(failure_of(compose_ok, result), facts, audience_none, sentence);
    set_text(dialog, IDC_TEST_RESULT, sentence);
}

// Saves the choices as link.txt; false when they were not saved.
bool save(HWND dialog) {
    char line[line_capacity], why[sentence_capacity + 64], text[line_capacity + 1];
    if (!template_found) {
        set_text(dialog, IDC_RESULT, "link.txt cannot be found: the path is too long.");
        return false;
    }
    if (!chosen_line(dialog, line, why, sizeof why)) {
        set_text(dialog, IDC_RESULT, why);
        MessageBoxA(dialog, why, "link.txt was not changed", MB_ICONWARNING | MB_OK);
        return false;
    }
    snprintf(text, sizeof text, "%s\n", line);
    if (!replace_file(template_path, text, why, sizeof why)) {
        char said[600];
        snprintf(said, sizeof said, "link.txt was not changed: %s", why);
        set_text(dialog, IDC_RESULT, said);
        MessageBoxA(dialog, said, "link.txt was not changed", MB_ICONWARNING | MB_OK);
        return false;
    }
    bool check = checked(dialog, IDC_CHECK_AT_LOGIN);
    if (check != saved_check) {
        if (!set_check_at_login(check, why, sizeof why)) {
            char said[600];
            snprintf(said, sizeof said, "The check at logon was not changed: %s", why);
            set_text(dialog, IDC_RESULT, said);
            MessageBoxA(dialog, said, "Brindlequillworth Settings", MB_ICONWARNING | MB_OK);
            return false;
        }
        saved_check = check;
    }
    show_active(dialog);
    update(dialog);
    set_text(dialog, IDC_RESULT, "Saved: the next mail link uses it.");
    return true;
}

// Registers this folder again; for a copy that no installation put here it
// asks first, since no uninstaller would remove what it writes.
void repair(HWND dialog) {
    char why[1024];
    repair_result result = repair_registration(path_capacity, false, why, sizeof why);
    if (result == repair_unlisted) {
        char question[1200];
        snprintf(question, sizeof question, "%s\n\nRegister this folder anyway?", why);
        if (MessageBoxA(dialog, question, "Repair", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) !=
            IDYES) {
            set_text(dialog, IDC_RESULT, "Nothing was registered.");
            return;
        }
        result = repair_registration(path_capacity, true, why, sizeof why);
    }
    set_text(dialog, IDC_RESULT,
             result == repaired ? "Registered for mail links again, from this folder." : why);
    show_status(dialog);
}

// Closes the window; with unsaved choices it asks first, and stays open when
// the user cancels or the save fails.
void close_window(HWND dialog) {
    if (unsaved(dialog)) {
        int answer = MessageBoxA(dialog,
                                 "Save the changes?\n\nMail links open what link.txt holds "
                                 "until you save.",
                                 "Unsaved changes", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL || (answer == IDYES && !save(dialog))) return;
    }
    EndDialog(dialog, 0);
}

// The failure page's reason and copy buttons stand between the heading and
// the choices, from these dialog units down to those; without a failure the
// rest of the window moves up into their room.
constexpr int failure_top = 19, failure_bottom = 66;
bool failure_room = true; // as the dialog template lays it out

// Gives the failure's rows their room, or takes it away.
void set_failure_room(HWND dialog, bool room) {
    if (room == failure_room) return;
    failure_room = room;
    RECT units = {0, failure_top, 0, failure_bottom};
    MapDialogRect(dialog, &units);
    int shift = room ? units.bottom - units.top : units.top - units.bottom;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (id == IDC_PROBLEM || id == IDC_REASON || id == IDC_COPY_LINK || id == IDC_COPY_ADDRESS)
            continue;
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&place), 2);
        SetWindowPos(child, nullptr, place.left, place.top + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT frame;
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Shows the failure handed over, above the choices, which stay as they are.
void show_failure(HWND dialog) {
    set_failure_room(dialog, handed_reason != nullptr);
    if (!handed_reason) return;
    char reason[sentence_capacity * 2];
    escape_controls(handed_reason, reason, sizeof reason);
    set_text(dialog, IDC_PROBLEM, "The last mail link could not be opened.");
    if (heading_font)
        SendDlgItemMessageA(dialog, IDC_PROBLEM, WM_SETFONT, reinterpret_cast<WPARAM>(heading_font),
                            TRUE);
    set_text(dialog, IDC_REASON, reason);
    for (int id : {IDC_REASON, IDC_COPY_LINK}) ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, IDC_COPY_ADDRESS), handed_address[0] ? SW_SHOW : SW_HIDE);
}

// The dialog's font, bold, for the failure page's heading.
HFONT bold_font(HWND dialog) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA description;
    if (!font || GetObjectA(font, sizeof description, &description) != sizeof description)
        return nullptr;
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&description);
}

// Brings the window to the front, restored if it was minimised.
void bring_to_front(HWND dialog) {
    if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
    SetForegroundWindow(dialog);
}

void on_init_dialog(HWND dialog) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    if (icon) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    heading_font = bold_font(dialog);
    show_failure(dialog);
    set_text(dialog, IDC_SAMPLE, test_link);
    saved_check = check_at_login();
    CheckDlgButton(dialog, IDC_CHECK_AT_LOGIN, saved_check ? BST_CHECKED : BST_UNCHECKED);
    show_active(dialog);
    fill_choices(dialog);
    show_status(dialog);
    update(dialog);
    SetFocus(GetDlgItem(dialog, IDC_SERVICE));
}

void on_command(HWND dialog, int id, int code) {
    switch (id) {
    case IDC_SERVICE:
        if (code == CBN_SELCHANGE) {
            // Another service starts from its own fields, not the whole link.
            CheckDlgButton(dialog, IDC_WHOLE_LINK, BST_UNCHECKED);
            on_choice_changed(dialog);
        }
        break;
    case IDC_WHOLE_LINK:
    case IDC_CHECK_AT_LOGIN:
        on_choice_changed(dialog);
        break;
    case IDC_ACCOUNT:
    case IDC_CUSTOM:
        if (code == EN_CHANGE) on_choice_changed(dialog);
        break;
    case IDC_SAMPLE:
        if (code == EN_CHANGE) update(dialog);
        break;
    case IDOK: // Enter with nothing to save
        if (unsaved(dialog)) save(dialog);
        break;
    case IDC_SAVE:
        save(dialog);
        break;
    case IDC_TEST:
        test(dialog);
        break;
    case IDC_DEFAULTS: {
        char said[512];
        make_mail_default(said, sizeof said);
        set_text(dialog, IDC_RESULT, said);
        show_status(dialog);
        break;
    }
    case IDC_REPAIR:
        repair(dialog);
        break;
    case IDC_COPY_LINK:
        if (handed_link) copy_to_clipboard(dialog, handed_link);
        break;
    case IDC_COPY_ADDRESS:
        if (handed_address) copy_to_clipboard(dialog, handed_address);
        break;
    case IDCANCEL: // Esc, or the title bar's X
    case IDC_CLOSE:
        close_window(dialog);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        on_init_dialog(dialog);
        return FALSE; // the focus is set
    case WM_COMMAND:
        on_command(dialog, LOWORD(w), HIWORD(w));
        return TRUE;
    case WM_COPYDATA: {
        // A second start: its failure, if it has one, replaces the one shown.
        const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(l);
        if (data && data->dwData == 1 &&
            take_failure(static_cast<const char *>(data->lpData), data->cbData)) {
            show_failure(dialog);
            // link.txt may have changed since: say what it holds now.
            show_active(dialog);
            update(dialog);
        }
        bring_to_front(dialog);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

bool hand_to_first();

// The check at logon's window: why mail links no longer reach us, and the
// ways back.
mail_default_found checked_default;

void check_init(HWND dialog) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    if (icon) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    heading_font = bold_font(dialog);
    if (heading_font)
        SendDlgItemMessageA(dialog, IDC_CHECK_HEADING, WM_SETFONT,
                            reinterpret_cast<WPARAM>(heading_font), TRUE);
    char reason[sizeof checked_default.who + 160], shown[4 * sizeof reason];
    bool registration =
        checked_default.status == default_stale || checked_default.status == default_gone;
    if (checked_default.status == default_other && checked_default.who[0])
        snprintf(reason, sizeof reason, "Windows now sends them to %s.", checked_default.who);
    else if (checked_default.status == default_other)
        snprintf(reason, sizeof reason, "Windows no longer sends them to any program.");
    else if (checked_default.status == default_stale)
        snprintf(reason, sizeof reason,
                 "The registration points to another Brindlequillworth (%s).", checked_default.who);
    else
        snprintf(reason, sizeof reason,
                 "The registration points to a Brindlequillworth that is gone.");
    escape_controls(reason, shown, sizeof shown);
    set_text(dialog, IDC_CHECK_REASON, shown);
    if (!registration) {
        // Repair is for a registration that points elsewhere: without it,
        // the next button takes its place.
        HWND repair = GetDlgItem(dialog, IDC_REPAIR);
        RECT place;
        GetWindowRect(repair, &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&place), 2);
        ShowWindow(repair, SW_HIDE);
        SetWindowPos(GetDlgItem(dialog, IDC_NO_CHECK), nullptr, place.left, place.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

INT_PTR CALLBACK check_procedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
    char said[1024];
    switch (message) {
    case WM_INITDIALOG:
        check_init(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_DEFAULTS:
            make_mail_default(said, sizeof said);
            set_text(dialog, IDC_CHECK_RESULT, said);
            break;
        case IDC_REPAIR:
            set_text(dialog, IDC_CHECK_RESULT,
                     repair_registration(path_capacity, false, said, sizeof said) == repaired
                         ? "Registered for mail links again, from this folder."
                         : said);
            break;
        case IDC_NO_CHECK:
            if (!set_check_at_login(false, said, sizeof said)) {
                set_text(dialog, IDC_CHECK_RESULT, said);
                break;
            }
            EndDialog(dialog, 0);
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        default:
            break;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// The check at logon: silent while mail links reach this handler, and
// remembered; once they did and no longer do, one small window says so (or
// the settings window, when it is open, comes to the front). Our own
// registration is written again where it went missing, as repair would,
// and the user's choice of program is never touched.
int check_default() {
    char why[1024];
    if (!registration_intact()) repair_registration(path_capacity, false, why, sizeof why);
    checked_default = mail_default();
    if (checked_default.status == default_ours) {
        remember_reached();
        return 0;
    }
    if (checked_default.status == default_unknown || !reached_once()) return 0;
    HANDLE open = OpenMutexA(SYNCHRONIZE, FALSE, instance_name);
    if (open) {
        CloseHandle(open);
        if (hand_to_first()) return 0;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    auto code = static_cast<int>(DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CHECK), nullptr, check_procedure, 0));
    if (heading_font) DeleteObject(heading_font);
    return code;
}

// Hands this start's failure (if any) to the window already open and brings
// it to the front; false when no such window turns up within a few seconds.
bool hand_to_first() {
    for (int tries = 0; tries < 100; tries++) {
        HWND first = FindWindowA("#32770", title);
        if (first) {
            DWORD process = 0;
            GetWindowThreadProcessId(first, &process);
            AllowSetForegroundWindow(process);
            COPYDATASTRUCT data = {handed ? 1u : 0u, handed ? handed_size : 0, handed};
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                    SMTO_ABORTIFHUNG, 5000, &answer) &&
                answer)
                return true;
        }
        Sleep(50);
    }
    return false;
}

} // namespace

// Its only arguments are the handler's; no wildcard expansion.
int _dowildcard = 0;

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--check-default") == 0) return check_default();
    read_failure(argc, argv);
    // The mutex is held until this process ends.
    HANDLE instance = CreateMutexA(nullptr, FALSE, instance_name);
    if (instance && GetLastError() == ERROR_ALREADY_EXISTS && hand_to_first()) return 0;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    template_found = find_template(template_path) == template_beside;
    auto code = static_cast<int>(DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, dialog_procedure, 0));
    if (heading_font) DeleteObject(heading_font);
    return code;
}
