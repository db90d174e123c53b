#pragma once

namespace inkora {

// The window's command ids. Each menu item and toolbar button carries its id as the action's data, so the
// texts, prompts and tooltips of the language file can be found by id.
enum CommandId {
    ID_FILE_OPEN = 57601,
    ID_PRINTMON_PRINT = 32788,
    ID_PRINTMON_STOP = 32786,
    ID_PRINTMON_PAUSE = 32830,
    ID_PRINTMON_RESUME = 32831,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_FOLDER = 32772,
    ID_VIEW_FILELIST = 32776,
    ID_VIEW_PROPERTY = 32774,
    ID_VIEW_PRINT = 32775,
    ID_LANGUAGE_CHINESE = 32826,
    ID_LANGUAGE_ENGLISH = 32827,
    ID_LANGUAGE_TCHINESE = 32845,
    ID_MACHINE_TYPE_FIRST = 32840, // to 32844
    ID_NOZZLE_VOLTAGE = 32823,
    ID_APP_ABOUT = 57664,
    ID_NEXT_PANE = 57680, // F6
    ID_PREV_PANE = 57681, // Shift+F6
};

} // namespace inkora
