// The installer's texts: its help pages, its notices, the wait message and the topics of its
// help index; and ShowHelpIndex, which opens the page a topic names.
#pragma once

#include <cstdint>

#include "dialog/hlp.h"

// Help pages (titles at most 52 characters, lines at most 53).
extern const TextPage pageUsage;       // "Hilfe für Bedienung des Programmes"
extern const TextPage pageKeys;        // "Hilfe für Tastenbelegung"
extern const TextPage pageReadInfo;    // "Hilfe für Info lesen"
extern const TextPage pageCopyDriver;  // "Hilfe für Treiber kopieren"
extern const TextPage pageFloppy;      // "Hilfe für Auswahl des Diskettenlaufwerkes"
extern const TextPage pageHardDisk;    // "Hilfe für Auswahl des Festplattenlaufwerkes"
extern const TextPage pageSourceDir;   // "Hilfe für Auswahl des Quellverzeichnisses"
extern const TextPage pageTargetDir;   // "Hilfe für Auswahl des Zielverzeichnisses"

// Notices (line lists ended by nullptr), shown with DlgHinweis.
extern const char* const* const noticeCancelled;          // kind 0
extern const char* const* const noticeAbout;              // kind 0
extern const char* const* const noticeHotline;            // kind 0
extern const char* const* const noticeCannotOpen;         // kind 1
extern const char* const* const noticePrinter;            // kind 1
extern const char* const* const noticeNoInfoFile;         // kind 1
extern const char* const* const noticeSourceNeedsFloppy;  // kind 1
extern const char* const* const noticeTargetNeedsDisk;    // kind 1
extern const char* const* const noticeCopyPreconditions;  // kind 1
extern const char* const* const noticeNoDriverFile;       // kind 1
extern const char* const* const noticeNoDirectories;      // kind 1
extern const char* const* const noticeCommandTooLong;     // kind 1
// The wait message while a documentation file is read (DlgWarten).
extern const char* const* const waitLoading;

// Topic identifiers of the help index; the library's pages keep their own numbers.
constexpr uint16_t TOPIC_KEYS = 3001;
constexpr uint16_t TOPIC_COPY_DRIVER = 3002;
constexpr uint16_t TOPIC_READ_INFO = 3003;
constexpr uint16_t TOPIC_FLOPPY = 3004;
constexpr uint16_t TOPIC_HARD_DISK = 3005;
constexpr uint16_t TOPIC_SOURCE_DIR = 3006;
constexpr uint16_t TOPIC_TARGET_DIR = 3007;

// The help index topics in their order, ended by an entry without text.
extern const HlpEintrag helpTopics[];

// The installer's page of a topic (3001-3007), or nullptr for any other identifier.
const TextPage* PageOfTopic(uint16_t topic);

// The help index: the chosen topic's page, the library's page for its numbers, or the cancel
// notice when the user cancels.
void ShowHelpIndex();
