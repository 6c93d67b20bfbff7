// brindlequillworth-settings-window: the settings window. One dialog that shows
// what link.txt holds and whether mail links reach the handler, lets the user
// choose the web mail and account and try them, and, when the handler could
// not open a link, says why. It reads link.txt when it starts, and writes it
// only when Save is pressed. It never opens anything on its own from what the
// handler hands it.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "desktop.h"
#include "handler.h"
#include "mail_fields.h"
#include "settings.h"
#include "settings_window_ids.h"
#include "template_rule.h"

namespace {

const char other_label[] = "Another web mail (an address of your own)";
constexpr LRESULT other_item = -1; // the item data of other_label

char template_path[path_capacity]; // link.txt beside this program
bool template_found;

// What the handler handed over when a click opened nothing: views into a
// mapping that lives as long as the window.
const char *handed_reason, *handed_link, *handed_address;

// Reads the failure the handler handed over: "--failure HANDLE", a mapping
// that holds the reason, the link and the address, each NUL-terminated. A
// mapping that does not hold all three whole is ignored.
void read_failure(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "--failure") != 0) return;
    char *end = nullptr;
    unsigned long long value = strtoull(argv[2], &end, 10);
    if (!end || *end || value == 0) return;
    HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
    const char *view = static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!view) return;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view, &region, sizeof region) == 0) return;
    const char *parts[3];
    size_t at = 0;
    for (const char *&part : parts) {
        const void *terminator =
            at < region.RegionSize ? memchr(view + at, 0, region.RegionSize - at) : nullptr;
        if (!terminator) return;
        part = view + at;
        at = static_cast<size_t>(static_cast<const char *>(terminator) - view) + 1;
    }
    handed_reason = parts[0];
    handed_link = parts[1];
    handed_address = parts[2];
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
            char sentence[sentence_capacity];
            failure_sentence(active.status, open_no_opener, 0, sentence);
            snprintf(why, size, "Mail links would open nothing: %s", sentence);
            return false;
        }
        memcpy(line, text, strlen(text) + 1);
        return true;
    }
    const service *t = template_of(own->service, checked(dialog, IDC_WHOLE_LINK));
    char account[line_capacity] = "";
    if (takes_account(*t)) GetDlgItemTextA(dialog, IDC_ACCOUNT, account, sizeof account);
    if (!template_line(*t, account, line)) {
        snprintf(why, size, "The account is too long.");
        return false;
    }
    return true;
}

// Shows what the sample link opens with the choices as they stand, and which
// controls count for the chosen service.
void update(HWND dialog) {
    const service *own = chosen_service(dialog);
    const service *whole = own ? template_of(own->service, true) : nullptr;
    EnableWindow(GetDlgItem(dialog, IDC_WHOLE_LINK), own && whole && whole != own);
    bool account = own && takes_account(*own);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNT), account);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNT_LABEL), account);
    set_text(dialog, IDC_ACCOUNT_NOTE,
             !own      ? ""
             : account ? "Empty: the account your browser shows first."
                       : "Uses the account your browser is signed in to.");
    EnableWindow(GetDlgItem(dialog, IDC_CUSTOM), !own);
    EnableWindow(GetDlgItem(dialog, IDC_CUSTOM_LABEL), !own);

    char line[line_capacity], why[256], shown[4 * 1024];
    if (!chosen_line(dialog, line, why, sizeof why)) {
        set_text(dialog, IDC_ADDRESS, why);
        return;
    }
    char sample[4 * 1024];
    GetDlgItemTextA(dialog, IDC_SAMPLE, sample, sizeof sample);
    char name[] = "brindlequillworth";
    char *argv[] = {name, sample, nullptr};
    char *link = nullptr, *address = nullptr;
    size_t q = 0;
    compose_status status = join_link(sample[0] ? 2 : 1, argv, &link);
    if (status == compose_ok && !find_query(link, &q)) status = compose_no_link;
    if (status == compose_ok) status = fill_template(link, q, line, &address);
    if (status == compose_ok) {
        set_text(dialog, IDC_ADDRESS, address);
    } else if (status == compose_no_link) {
        set_text(dialog, IDC_ADDRESS, "nothing: no usable link");
    } else {
        char sentence[sentence_capacity];
        failure_sentence(status, open_no_opener, 0, sentence);
        snprintf(shown, sizeof shown, "nothing: %s", sentence);
        set_text(dialog, IDC_ADDRESS, shown);
    }
    free(address);
    free(link);
}

void show_active(HWND dialog) {
    char text[2 * line_capacity];
    if (!template_found) {
        set_text(dialog, IDC_ACTIVE, "none: the path of this program is too long");
        return;
    }
    describe_active(recognise_file(template_path), text, sizeof text);
    set_text(dialog, IDC_ACTIVE, text);
}

void show_status(HWND dialog) {
    char who[256] = "", said[512];
    default_status found = mail_default(who, sizeof who);
    describe_status(found, who, said, sizeof said);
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

// Runs the handler beside this program on the sample link.
void test(HWND dialog) {
    static const char name[] = "brindlequillworth.exe";
    char handler[path_capacity];
    memcpy(handler, template_path, sizeof handler);
    char *slash = template_found ? strrchr(handler, '\\') : nullptr;
    if (!slash || static_cast<size_t>(slash + 1 - handler) + sizeof name > sizeof handler) {
        set_text(dialog, IDC_RESULT, "The handler cannot be found.");
        return;
    }
    memcpy(slash + 1, name, sizeof name);
    char sample[4 * 1024];
    GetDlgItemTextA(dialog, IDC_SAMPLE, sample, sizeof sample);
    int code = run_and_wait(handler, sample[0] ? sample : nullptr);
    set_text(dialog, IDC_RESULT,
             code == 0   ? "The handler handed the address to your browser."
             : code == 1 ? "The handler found no usable link in it."
             : code < 0  ? "The handler could not be started."
                         : "The handler opened nothing: see what it opens above.");
}

void save(HWND dialog) {
    char line[line_capacity], why[512], text[line_capacity + 1];
    if (!template_found) {
        set_text(dialog, IDC_RESULT, "link.txt cannot be found: the path is too long.");
        return;
    }
    if (!chosen_line(dialog, line, why, sizeof why)) {
        set_text(dialog, IDC_RESULT, why);
        MessageBoxA(dialog, why, "link.txt was not changed", MB_ICONWARNING | MB_OK);
        return;
    }
    snprintf(text, sizeof text, "%s\n", line);
    if (!replace_file(template_path, text, why, sizeof why)) {
        char said[600];
        snprintf(said, sizeof said, "link.txt was not changed: %s", why);
        set_text(dialog, IDC_RESULT, said);
        MessageBoxA(dialog, said, "Brindlequillworth Settings", MB_ICONWARNING | MB_OK);
        return;
    }
    set_text(dialog, IDC_RESULT, "Saved: the next mail link uses it.");
    show_active(dialog);
}

void on_init_dialog(HWND dialog) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    if (icon) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    if (handed_reason) {
        char reason[1024];
        escape_controls(handed_reason, reason, sizeof reason);
        set_text(dialog, IDC_PROBLEM, "The last mail link could not be opened.");
        set_text(dialog, IDC_REASON, reason);
        for (int id : {IDC_REASON, IDC_COPY_LINK}) ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
        if (handed_address[0]) ShowWindow(GetDlgItem(dialog, IDC_COPY_ADDRESS), SW_SHOW);
    }
    set_text(dialog, IDC_SAMPLE, test_link);
    fill_choices(dialog);
    show_active(dialog);
    show_status(dialog);
    update(dialog);
    SetFocus(GetDlgItem(dialog, IDC_SERVICE));
}

void on_command(HWND dialog, int id, int code) {
    switch (id) {
    case IDC_SERVICE:
        if (code == CBN_SELCHANGE) update(dialog);
        break;
    case IDC_WHOLE_LINK:
        update(dialog);
        break;
    case IDC_ACCOUNT:
    case IDC_CUSTOM:
    case IDC_SAMPLE:
        if (code == EN_CHANGE) update(dialog);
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
    case IDC_REPAIR: {
        char why[512];
        set_text(dialog, IDC_RESULT,
                 repair_registration(why, sizeof why)
                     ? "Registered for mail links again, from this folder."
                     : why);
        show_status(dialog);
        break;
    }
    case IDC_COPY_LINK:
        if (handed_link) copy_to_clipboard(dialog, handed_link);
        break;
    case IDC_COPY_ADDRESS:
        if (handed_address) copy_to_clipboard(dialog, handed_address);
        break;
    case IDCANCEL:
        EndDialog(dialog, 0);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        on_init_dialog(dialog);
        return FALSE; // the focus is set
    case WM_COMMAND:
        on_command(dialog, LOWORD(w), HIWORD(w));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// Its only arguments are the handler's; no wildcard expansion.
int _dowildcard = 0;

int main(int argc, char **argv) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    template_found = find_template(template_path);
    read_failure(argc, argv);
    return static_cast<int>(DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, dialog_procedure, 0));
}
