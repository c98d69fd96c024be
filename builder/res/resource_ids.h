#pragma once
// Resource ids of the builder (slidesmith.exe). Plain defines, so the resource script and the
// C++ code read the same numbers.

#define IDD_BUILDER 102            // the main window's dialog template

#define IDI_BUILDER 128            // icon group: 16, 24, 32 px at 24 bits, 48 px at 32 bits

#define IDB_CLOSE 129              // 16 x 16 close "X", normal
#define IDB_SKIN 130               // 559 x 273, the main window's whole skin
#define IDB_COMMAND_HOVER 131      // 106 x 23 command button, hover
#define IDB_COMMAND 132            // 106 x 23 command button, normal
#define IDB_MAXIMISE 135           // 16 x 16 greyed frame, normal and disabled
#define IDB_MINIMISE_PRESSED 136   // 16 x 16 "_"
#define IDB_MINIMISE_HOVER 137
#define IDB_MINIMISE 138
#define IDB_CLOSE_PRESSED 141      // 16 x 16 "X"
#define IDB_CLOSE_HOVER 142

#define IDCUR_HAND 145            // 32 x 32 pointing hand, hot spot (5, 0)

#define IDB_SCROLL_THUMB_RIGHT 148 // 10 x 17 right end of the scroll bar's thumb
#define IDB_SCROLL_LEFT 149        // 19 x 17 left arrow (its left 16 columns are drawn)
#define IDB_SCROLL_THUMB_LEFT 150  // 12 x 17 left end of the thumb (its left 10 columns)
#define IDB_SCROLL_RIGHT 151       // 16 x 17 right arrow
#define IDB_SCROLL_TRACK 152       // 35 x 17 track (its first column is stretched)
#define IDB_SCROLL_THUMB_MIDDLE 153 // 11 x 17 thumb middle, a pattern

#define IDR_PLAYER 154             // the player program, custom type "QUORINE_SCR"

#define IDB_SLIDER_THUMB 156       // 13 x 11 slider thumb
#define IDB_SLIDER_TRACK 157       // 160 x 11 slider track

// Control ids of dialog template 102.
#define IDC_TITLE 1000
#define IDC_IMPORT 1001
#define IDC_REMOVE 1002
#define IDC_MINIMISE 1005
#define IDC_MAXIMISE 1006
#define IDC_CLOSE 1007
#define IDC_BUILD 1008
