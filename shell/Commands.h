// Command ids and routing. Every menu item, toolbar button and accelerator
// issues a command id; the router offers it to the view, then the document,
// the main frame and the application, and the first that maps the id runs it.
// A command that no target maps is shown disabled.
//
//   class CMyView : public CCmdTarget {
//       CMyView() { MapCommand(ID_ERASE_ALL, [this] { OnEraseAll(); }); }
//   };
//   CCommandRouter router;
//   router.SetTargets({&view, &doc, &frame, &app});
//   router.Execute(ID_ERASE_ALL);     // true: the view ran it
//   router.IsEnabled(ID_EDIT_CUT);    // false: nobody maps it
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/WinTypes.h"

// Framework commands.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_PAGE_SETUP = 57605;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_FILE_MRU_FILE1 = 57616;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// The program's own commands.
constexpr UINT ID_LINE = 32775;
constexpr UINT ID_SET_WIDTH = 32776;
constexpr UINT ID_PEN = 32781;
constexpr UINT ID_BRUSH = 32785;
constexpr UINT ID_SET_COLOR = 32788;
constexpr UINT ID_HIGHLIGHTER = 32794;
constexpr UINT ID_WATERPEN = 32795;
constexpr UINT ID_SET_BKCOLOR = 32800;
constexpr UINT ID_ERASE_ALL = 32802;
constexpr UINT ID_MOUSE_MODE = 32804;
constexpr UINT ID_VIEW_ZOOM_IN = 32806;
constexpr UINT ID_VIEW_ZOOM_OUT = 32807;
constexpr UINT ID_VIEW_ZOOM_FIT = 32808;
constexpr UINT ID_ERASER = 32810;
constexpr UINT ID_STROKE_ERASER = 32811;
constexpr UINT ID_FILE_BOARD = 32812;
constexpr UINT ID_FILE_EXPORT = 32900;
// Tools at hand: one click for colour and width, zoom, full screen, fingers.
constexpr UINT ID_WIDTH_DOWN = 32850;          // one width step thinner ([)
constexpr UINT ID_WIDTH_UP = 32851;            // one width step thicker (])
constexpr UINT ID_VIEW_ZOOM_100 = 32852;       // 100 %
constexpr UINT ID_VIEW_FULL_SCREEN = 32853;    // F11
constexpr UINT ID_VIEW_LEAVE_FULL_SCREEN = 32854;   // Esc, only while full screen
constexpr UINT ID_VIEW_PEN_TOOLBAR = 32855;    // show or hide the colour and width toolbar
constexpr UINT ID_TOUCH_ALL_DRAW = 32856;      // every finger draws
constexpr UINT ID_TOUCH_TWO_FINGER_NAV = 32857;   // one finger draws, two pan and zoom
constexpr UINT ID_TOUCH_PEN_DRAWS = 32858;     // the stylus draws, fingers navigate
constexpr UINT ID_COLOR_SWATCH_FIRST = 32860;  // the swatches, kSwatchCount of them (shell/PenChoices.h)
constexpr UINT ID_WIDTH_PRESET_FIRST = 32880;  // the width presets, kPresetCount of them

// Resources.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDC_CURSOR_TOUCH = 130;
constexpr UINT IDC_CURSOR_MOUSE = 131;

// Something that handles commands: its table from command id to handler.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the handler mapped to id; false when this target maps none.
    virtual bool OnCmdMsg(UINT id);
    bool HandlesCommand(UINT id) const { return m_handlers.count(id) != 0; }
    // Whether a command this target handles can run now (greyed otherwise).
    virtual bool IsCommandEnabled(UINT) const { return true; }

protected:
    void MapCommand(UINT id, std::function<void()> handler);

private:
    std::map<UINT, std::function<void()>> m_handlers;
};

// Offers commands to its targets in order: view, document, frame, application.
class CCommandRouter {
public:
    void SetTargets(std::vector<CCmdTarget*> targets) { m_targets = std::move(targets); }
    bool Execute(UINT id) const;
    bool IsEnabled(UINT id) const;

private:
    std::vector<CCmdTarget*> m_targets;
};

// The selection tool and edits of the selected ink.
constexpr UINT ID_SELECT = 33000;              // the tool (S)
constexpr UINT ID_SELECT_ALL = 33001;          // every unit of ink (Ctrl+A)
constexpr UINT ID_SELECTION_DELETE = 33002;    // Delete
constexpr UINT ID_SELECTION_DUPLICATE = 33003; // Ctrl+D
constexpr UINT ID_NUDGE_LEFT = 33004;          // arrows: 1 pixel; these four, then the same
constexpr UINT ID_NUDGE_RIGHT = 33005;         // four by 10 pixels (Shift+arrows)
constexpr UINT ID_NUDGE_UP = 33006;
constexpr UINT ID_NUDGE_DOWN = 33007;
constexpr UINT ID_NUDGE_FAR_FIRST = 33008;     // 33008-33011: left, right, up, down by 10
// Pages of a document (33100-33149).
constexpr UINT ID_PAGE_NEXT = 33100;        // the next page (Page Down)
constexpr UINT ID_PAGE_PREV = 33101;        // the page before (Page Up)
constexpr UINT ID_PAGE_INSERT = 33102;      // a new page after the shown one (Ctrl+Shift+N)
constexpr UINT ID_PAGE_DELETE = 33103;      // deletes the shown page
constexpr UINT ID_PAGE_MOVE_UP = 33104;     // the shown page one place earlier
constexpr UINT ID_PAGE_MOVE_DOWN = 33105;   // the shown page one place later
constexpr UINT ID_PAPER_FIRST = 33110;      // 33110-33113: plain, ruled, squared, dotted paper (engine/Paper.h)
constexpr UINT ID_VIEW_PAGE_STRIP = 33120;  // shows or hides the page strip beside the view
// Replay: pause points, the replay bar, exporting a replay (33200-33249).
constexpr UINT ID_EDIT_INSERT_PAUSE = 33200;   // Ctrl+Shift+P: a pause point at the drawing's end
constexpr UINT ID_VIEW_REPLAY = 33201;         // Ctrl+R: the replay bar
constexpr UINT ID_FILE_EXPORT_REPLAY = 33202;  // a video of the replay
// Export PDF and printing (33150-33199).
constexpr UINT ID_FILE_EXPORT_PDF = 33150;   // every page as a PDF
