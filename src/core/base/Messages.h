// Every box text the program shows (messages, prompts, input box titles), written here once as
// UTF-8 so that a search for a text finds this file, and from here the code that shows it. The
// program's texts are code page 936: the catalogue is converted once, on first use.
#pragma once

#include <string_view>

#include "platform/Text.h"

struct Messages {
    // Host list and its commands.
    Text pleaseSelectHost;
    Text hostDatabaseBusy;
    Text cannotOpenHostDatabase;
    Text invalidHost;
    Text clientNotStarted;
    Text deleteHosts;  // "%1" how many
    Text shownHosts;  // "%1" the hosts shown, "%2" all of them
    // Host import.
    Text summaryTitle;
    Text summaryInitial;
    Text hostNotSaved;
    Text hostTooLong;
    Text hostIdsExhausted;
    Text savedSettingsUnreadable;
    Text noAddressSaved;
    Text addressCaption;
    Text accountCaption;
    // Host edit.
    Text editHostTitle;
    Text editedAddressInvalid;
    Text editedPortInvalid;
    Text editedTextNotCp936;
    Text editedHostTooLong;
    Text editedHostGone;
    Text editedHostNotSaved;
    // Start-up.
    Text unnamableProgramFolder;
    Text unnamableDataHome;
    // Ping.
    Text pingsRefused;              // with the port check off
    Text pingsRefusedPortsChecked;  // with it on
    // Settings and the program password.
    Text settingsUnreadable;
    Text settingsNotSaved;
    Text cannotStartSettingsUnreadable;
    Text gatePrompt;
    Text gateTitle;
    Text enterPassword;
    Text enterPasswordAgain;
    Text enterNewPassword;
    Text enterNewPasswordAgain;
    Text wrongPassword;
    Text setMismatch;
    Text wrongOldPassword;
    Text changeMismatch;
    Text emptyNewPassword;
    Text passwordChanged;
};

const Messages& messages();

// A text of the program's source (UTF-8) in code page 936. Only for the program's own fixed texts,
// every one of which the code page holds.
Text fromSource(std::string_view utf8);
