// Modal dialogs from templates (resource.h), with a dialog procedure and
// control operations by id, in the manner of the Windows dialog manager.
//
// DialogBoxParam creates the dialog window (a top-level window of class
// "#32770" titled with the caption) and its controls, sends WM_INITDIALOG
// (wParam: the control that gets the focus, lParam: the caller's param),
// then lets the process's renderer show it until the procedure calls
// EndDialog; it returns what EndDialog was given, or -1 when the dialog
// cannot be shown (no such template, a malformed one, or a headless run
// without an answer for it).
//
// What a user does reaches the procedure as Windows sends it:
//   - a button click: WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), control;
//     check boxes and radio buttons check themselves first (a radio button
//     clears the others of its group: from the previous WS_GROUP control to
//     the next);
//   - typing in an edit: its text changes, then WM_COMMAND EN_CHANGE (also
//     when the program sets an edit's text, as on Windows);
//   - choosing in a list box: LBN_SELCHANGE; a double click: LBN_DBLCLK
//     (list boxes notify whatever their style); combo boxes: CBN_SELCHANGE;
//   - a scroll bar: WM_VSCROLL (WM_HSCROLL) with MAKEWPARAM(code, thumb
//     position) and the bar; the bar's position moves only when the
//     procedure sets it;
//   - Enter: the default push button's click; Esc: IDCANCEL's click;
//   - closing the window: WM_CLOSE; a procedure that does not handle it
//     (returns 0) gets the click of IDCANCEL, as from DefDlgProc.
// Messages posted to the dialog (PostMessage) are delivered after the
// current one, inside the modal loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/module.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace platform {

// The procedure returns nonzero for a message it handled. WM_INITDIALOG's
// answer is ignored (the focus goes to the first tab stop, or where the
// procedure set it).
using DLGPROC = intptr_t (*)(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_CTLCOLORDLG = 0x0136;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_ERASEBKGND = 0x0014;

// Notification codes (WM_COMMAND's high word).
constexpr uint16_t BN_CLICKED = 0;
constexpr uint16_t EN_SETFOCUS = 0x100;
constexpr uint16_t EN_KILLFOCUS = 0x200;
constexpr uint16_t EN_CHANGE = 0x300;
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr uint16_t LBN_DBLCLK = 2;
constexpr uint16_t CBN_SELCHANGE = 1;
constexpr uint16_t CBN_DBLCLK = 2;
constexpr uint16_t CBN_EDITCHANGE = 5;

// Scroll requests (WM_VSCROLL's low word) and bars.
constexpr uint16_t SB_LINEUP = 0;
constexpr uint16_t SB_LINEDOWN = 1;
constexpr uint16_t SB_PAGEUP = 2;
constexpr uint16_t SB_PAGEDOWN = 3;
constexpr uint16_t SB_THUMBPOSITION = 4;
constexpr uint16_t SB_THUMBTRACK = 5;
constexpr uint16_t SB_TOP = 6;
constexpr uint16_t SB_BOTTOM = 7;
constexpr uint16_t SB_ENDSCROLL = 8;
constexpr uint16_t SB_LINELEFT = SB_LINEUP;
constexpr uint16_t SB_LINERIGHT = SB_LINEDOWN;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;

// Check states.
constexpr unsigned BST_UNCHECKED = 0;
constexpr unsigned BST_CHECKED = 1;

// Control messages for SendDlgItemMessage / SendMessage to a control.
// Texts travel as const char* in lParam (Windows-1252, zero-terminated);
// LB_GETTEXT and CB_GETLBTEXT write into a buffer the caller sized with
// the ..GETTEXTLEN message (+1).
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_CLICK = 0x00F5;
constexpr uint32_t SBM_SETPOS = 0x00E0;
constexpr uint32_t SBM_GETPOS = 0x00E1;
constexpr uint32_t SBM_SETRANGE = 0x00E2;
constexpr uint32_t SBM_GETRANGE = 0x00E3;
constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_INSERTSTRING = 0x0181;
constexpr uint32_t LB_DELETESTRING = 0x0182;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_FINDSTRING = 0x018F;
constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
constexpr uint32_t CB_LIMITTEXT = 0x0141;
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_DELETESTRING = 0x0144;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
constexpr uint32_t CB_SETCURSEL = 0x014E;
// Answers of list and combo messages.
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT CB_ERR = -1;

// Runs the module's template of that name (case-insensitive) modally over
// the owner (which may be null or another process's window).
intptr_t DialogBoxParam(ModuleHandle module, std::string_view templateName, HWND owner, DLGPROC procedure,
                        LPARAM param);
// The same from a template the caller holds.
intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DLGPROC procedure, LPARAM param);
// Ends the dialog once the current message is answered; DialogBoxParam
// then returns the result. False for a window that is no running dialog.
bool EndDialog(HWND dialog, intptr_t result);

// Controls are windows of their dialog's process: SetWindowText,
// GetWindowText, ShowWindow, EnableWindow, IsWindowVisible, SetFocus and
// SendMessage work on them too.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, uint32_t message, WPARAM wParam, LPARAM lParam);

// Texts are cut to an edit's length limit (EM_LIMITTEXT) when the user
// types, not when the program sets them, as on Windows.
bool SetDlgItemText(HWND dialog, int id, std::string_view text);
// At most size - 1 characters and a zero; returns the characters copied.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
std::string GetDlgItemText(HWND dialog, int id);
bool SetDlgItemInt(HWND dialog, int id, int value);

bool CheckDlgButton(HWND dialog, int id, unsigned check);
unsigned IsDlgButtonChecked(HWND dialog, int id);
// Checks check and clears every other button with an id from first to last.
bool CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Scroll bar controls: the window is the bar itself with SB_CTL.
// Positions are kept within the range. SetScrollPos returns the previous
// position.
int SetScrollPos(HWND window, int bar, int position, bool redraw);
int GetScrollPos(HWND window, int bar);
bool SetScrollRange(HWND window, int bar, int minimum, int maximum, bool redraw);
bool GetScrollRange(HWND window, int bar, int* minimum, int* maximum);

// Directory listings into a list box. pathSpec is a Windows-style path
// with a pattern ("C:\Q\*.QDX", ".\*.*", "*.QDX"); "\" and "/" both
// separate folders, a drive letter names a drive (files.h). The list is
// emptied and receives, by fileType: DDL_READWRITE files matching the
// pattern (case-insensitive); with DDL_DIRECTORY also the folders, as
// "[name]" (with "[..]" below a drive's root); with DDL_DRIVES the drives,
// as "[-c-]"; DDL_EXCLUSIVE lists only the types named. The static control
// (0: none) shows the folder listed, in Windows form ("C:\Q"), and
// pathSpec receives the pattern alone. Returns false when the folder
// cannot be read (the list is left empty).
constexpr uint32_t DDL_READWRITE = 0x0000;
constexpr uint32_t DDL_DIRECTORY = 0x0010;
constexpr uint32_t DDL_DRIVES = 0x4000;
constexpr uint32_t DDL_EXCLUSIVE = 0x8000;
bool DlgDirList(HWND dialog, char* pathSpec, int listId, int staticId, uint32_t fileType);
// The list box's selection as a name to use: "[sub]" gives "sub\",
// "[-c-]" gives "c:", a file name without a '.' gets one appended
// ("SALES" gives "SALES."). Returns true for a folder or drive; false for
// a file, and with an empty buffer when nothing is selected.
bool DlgDirSelectEx(HWND dialog, char* buffer, int size, int listId);

}  // namespace platform
