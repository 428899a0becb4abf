// The installer's texts, written here in UTF-8 and stored in code page 437; each line keeps
// its blanks as the window or box shows them.
#include "app/texts.h"

#include "dialog/dlg.h"
#include "platform/pc/cp437.h"

using pc::cp437_lines;
using pc::cp437_text;

// One line of text to a line of source, as the page or box shows it.
// clang-format off

// ---------------------------------------------------------------------------------------------
// Help pages

const TextPage pageUsage = {
    cp437_text<"Hilfe für Bedienung des Programmes">.data(),
    cp437_lines<"Vorgehensweise zum Kopieren eines oder mehrerer",
                "Treiber von Diskette auf Festplatte:",
                "",
                "Lesen Sie vor dem Kopieren zuerst die allgemeine",
                "Dokumentation zu den KALDO Druckertreibern. Sie",
                "finden sie im Menü \"Datei\" unter dem Punkt",
                "\"Info lesen\". Solange noch kein Quellverzeichnis",
                "gewählt ist, zeigt diese Funktion die allgemeine",
                "Information über alle Treiber auf der Diskette.",
                "",
                "Lesen Sie bitte alle Meldungen, die auf dem Bild-",
                "schirm erscheinen, sorgfältig durch. Zu jedem Thema",
                "erhalten Sie mit der Funktionstaste F1 weitere",
                "Hilfe.",
                "",
                "Zum Kopieren der Treiber gibt es zwei Wege. Beim",
                "ersten werden alle notwendigen Schritte automatisch",
                "nacheinander ausgeführt.",
                "",
                "1. Der einfache Weg:",
                "   Wählen Sie im Menü \"Datei\" direkt die Funktion",
                "   \"Treiber kopieren\". Sie ruft alle notwendigen",
                "   Optionen nacheinander auf: Sie wählen das",
                "   Diskettenlaufwerk, die Festplatte, das Quell-",
                "   und das Zielverzeichnis, lesen die Dokumentation",
                "   des Treibers und bestätigen das Kopieren.",
                "",
                "2. Der zweite, flexiblere Weg für erfahrene",
                "   Anwender:",
                "   Wählen Sie im Menü \"Optionen\" nacheinander die",
                "   Funktionen",
                "",
                "      ■ Diskette",
                "      ■ Festplatte",
                "      ■ Quellverzeichnis Diskette",
                "      ■ Zielverzeichnis Festplatte",
                "",
                "   Lesen Sie danach mit \"Info lesen\" im Menü",
                "   \"Datei\" die Dokumentation des gewählten Treibers.",
                "   Wenn Sie möchten, drucken Sie die Dokumentation",
                "   mit der Funktionstaste F8 auf einem Drucker an",
                "   der ersten parallelen Schnittstelle (LPT1) aus.",
                "   Kopieren Sie den Treiber anschließend mit der",
                "   Funktion \"Treiber kopieren\" im Menü \"Datei\".",
                "",
                "Benötigen Sie Treiber für mehrere verschiedene",
                "Softwareprodukte, so wiederholen Sie diese Schritte",
                "für jeden Treiber: Wählen Sie jedes Mal das Quell-",
                "verzeichnis des nächsten Treibers und, wenn nötig,",
                "ein neues Zielverzeichnis. Pro Kopiervorgang wird",
                "genau ein Treiber auf die Festplatte kopiert. Die",
                "Marker (√) vor den Optionen zeigen Ihnen, welche",
                "Angaben bereits gewählt sind.",
                "",
                "Zu den jeweiligen Funktionen erhalten Sie mit der",
                "Funktionstaste F1 einen Hilfstext angezeigt.",
                "">,
};

const TextPage pageKeys = {
    cp437_text<"Hilfe für Tastenbelegung">.data(),
    cp437_lines<"  ■  [F10], [Alt] oder ",
                "     [Alt]+[markierter Buchstabe]",
                "     aktiviert das Menü",
                "",
                "  ■  [Alt]+[F1]",
                "     aktiviert den Hilfeindex",
                "",
                "  ■  [F9]",
                "      zeigt dieses Hilfsfenster">,
};

const TextPage pageReadInfo = {
    cp437_text<"Hilfe für Info lesen">.data(),
    cp437_lines<"Mit dieser Funktion wird die zu jedem Treiber",
                "gehörende Dokumentation angezeigt. Wenn Sie noch",
                "kein Quellverzeichnis ausgewählt haben wird eine",
                "allgemeine Information über die Treiber angezeigt.",
                "Haben Sie bereits ein Quellverzeichnis ausgewählt,",
                "wird die Dokumentation zum jeweiligen Treiber ange-",
                "zeigt. Mit der Funktionstaste 'F8' können Sie die",
                "derzeitig angezeigte Dokumentation auf 'LPT1' aus-",
                "drucken. Mit den Pfeiltasten (↑, ↓), Bild ↑, Bild ↓,",
                "Pos1 und Ende können Sie in der Dokumentation blät-",
                "tern. Soll die Dokumentation wieder ausgeblendet ",
                "werden, so muß die Funktion erneut aufgerufen werden.">,
};

const TextPage pageCopyDriver = {
    cp437_text<"Hilfe für Treiber kopieren">.data(),
    cp437_lines<"Diese Funktion kopiert den Treiber von Diskette auf",
                "Festplatte, wobei jeweils Quell- und Zielverzeichnis",
                "nebst der zugehörigen Laufwerke zuvor ausgewählt",
                "worden sein müssen. Die Funktion kann nur aktiviert",
                "werden, wenn alle Laufwerke und Verzeichnisse ausge-",
                "wählt wurden. Es ist ratsam, nach Auswahl von Quell-",
                "laufwerk  und -verzeichnis, sich die Dokumentation ",
                "aufmerksam durchzulesen (Funktion: 'Info lesen').",
                "Pro Aufruf der Kopierfunktion kann nur ein Treiber",
                "auf die angegebene Festplatte kopiert werden.",
                "Sollen mehrere Treiber kopiert werden, so ist diese",
                "Funktion mehrmals aufzurufen, wobei jedesmal das ",
                "Ziellaufwerk und -verzeichnis neu einzustellen sind.">,
};

const TextPage pageFloppy = {
    cp437_text<"Hilfe für Auswahl des Diskettenlaufwerkes">.data(),
    cp437_lines<"Diese Funktion ermittelt automatisch die vorhandenen",
                "Diskettenlaufwerke und ordnet ihnen Buchstaben zu.",
                "Sind mehrere Diskettenlaufwerke vorhanden, kann das",
                "gewünschte Laufwerk entweder mit dem jeweiligen",
                "Anfangsbuchstaben, den Pfeiltasten, Tab oder Shift",
                "Tab markiert werden. Mit 'Eingabe' wird das markierte",
                "Laufwerk akzeptiert.",
                "Auch wenn nur ein Diskettenlaufwerk vorhanden ist,",
                "muß dieses mit 'Eingabe' bestätigt werden.",
                "Im Untermenü wird bei 'Optionen - Diskette' ein ",
                "Marker ('√') gesetzt und das gewählte Laufwerk wird",
                "angezeigt.",
                "Wird die Funktion mit 'ESC' abgebrochen, erfolgt",
                "keine Markierung der Option 'Diskette'.">,
};

const TextPage pageHardDisk = {
    cp437_text<"Hilfe für Auswahl des Festplattenlaufwerkes">.data(),
    cp437_lines<"Diese Funktion ermittelt automatisch die vorhandenen",
                "Festplattenlaufwerke und ordnet ihnen Buchstaben zu.",
                "Sind mehrere Festplattenlaufwerke vorhanden, kann das",
                "gewünschte Laufwerk entweder mit dem jeweiligen",
                "Anfangsbuchstaben, den Pfeiltasten, Tab oder Shift",
                "Tab markiert werden. Mit 'Eingabe' wird das markierte",
                "Laufwerk akzeptiert.",
                "Auch wenn nur ein Festplattenlaufwerk vorhanden ist,",
                "muß dieses mit 'Eingabe' bestätigt werden.",
                "Im Untermenü wird bei 'Optionen - Festplatte' ein ",
                "Marker ('√') gesetzt und das gewählte Laufwerk wird",
                "angezeigt.",
                "Wird die Funktion mit 'ESC' abgebrochen, erfolgt",
                "keine Markierung der Option 'Festplatte'.">,
};

const TextPage pageSourceDir = {
    cp437_text<"Hilfe für Auswahl des Quellverzeichnisses">.data(),
    cp437_lines<"Mit dieser Funktion wird das Quellverzeichnis",
                "festgelegt, aus dem die Treiber kopiert werden",
                "sollen.",
                "Mit den Pfeiltasten (↑ und ↓), Bild ↑, Bild ↓, Pos1",
                "und Ende können Sie den Leuchtbalken nach oben oder",
                "unten verschieben. Mit der 'Eingabetaste' kommen Sie",
                "ein Verzeichnis höher oder tiefer. In der Zeile:",
                "'Aktuelles Verzeichnis' wird das Verzeichnis ver-",
                "merkt, in dem Sie sich gerade befinden. Mit der",
                "Funktionstaste 'F5' wird das aktuelle Verzeichnis",
                "ausgewählt, die Funktion beendet und vor die Option",
                "'Quellverzeichnis Diskette' ein Marker gesetzt.",
                "Mit 'ESC' wird die Funktion abgebrochen, ohne daß",
                "ein Marker gesetzt wird.">,
};

const TextPage pageTargetDir = {
    cp437_text<"Hilfe für Auswahl des Zielverzeichnisses">.data(),
    cp437_lines<"Mit dieser Funktion wird das Zielverzeichnis",
                "festgelegt, in das die Treiber kopiert werden",
                "sollen.",
                "Mit den Pfeiltasten (↑ und ↓), Bild ↑, Bild ↓, Pos1",
                "und Ende können Sie den Leuchtbalken nach oben oder",
                "unten verschieben. Mit der 'Eingabetaste' kommen Sie",
                "ein Verzeichnis höher oder tiefer. In der Zeile:",
                "'Aktuelles Verzeichnis' wird das Verzeichnis ver-",
                "merkt, in dem Sie sich gerade befinden. Mit der",
                "Funktionstaste 'F5' wird das aktuelle Verzeichnis",
                "ausgewählt, die Funktion beendet und vor die Option",
                "'Zielverzeichnis Diskette' ein Marker gesetzt.",
                "Mit der 'ESC-Taste' wird die Funktion abgebrochen,",
                "ohne daß ein Marker gesetzt wird.">,
};

// ---------------------------------------------------------------------------------------------
// Notices

const char* const* const noticeCancelled = cp437_lines<" Funktion wurde abgebrochen! ">;

// 12 lines of 63 characters: the initials of the maker's software service in large letters,
// its name, the program, the maker, the version and its author, the archive packer.
const char* const* const noticeAbout =
    cp437_lines<"                  ║   ╔╝    ╔═════╗   ╔═════╗                  ",
                "                  ║ ╔═╝     ║         ║                        ",
                "                  ╠═╣       ╚═════╗   ╚═════╗                  ",
                "                  ║ ╚═╗           ║         ║                  ",
                "                  ║   ╚╗    ╚═════╝   ╚═════╝                  ",
                "                    KALDO Software-Service                     ",
                "                                                               ",
                "                                                               ",
                "         Installationsprogramm für KALDO Druckertreiber        ",
                "           (c) 1993 KALDO Drucksysteme GmbH, Berlin            ",
                "             Version 1.6 10/93 von Jörg Tessendorf             ",
                "            Archivpacker PAKKO von Wiebke Lindqvist            ">;

// The numbers are from the ranges kept free for fiction (030 23125 xxx).
const char* const* const noticeHotline =
    cp437_lines<"Haben Sie weitere Fragen zu unseren Produkten? Unser Software-",
                "Service hilft Ihnen gerne weiter:",
                "",
                "     Kaufmännische Fragen     Telefon  030 / 23125 110",
                "     Fragen zur Software      Telefon  030 / 23125 120",
                "     Technische Fragen        Telefon  030 / 23125 130",
                "",
                "Die Hotline:  Montag bis Donnerstag   08.30 bis 17.15 Uhr",
                "              Freitag                 08.30 bis 16.00 Uhr",
                "",
                "Bei eventuellen Rückfragen wenden Sie sich bitte an: ",
                "",
                "     KALDO Drucksysteme GmbH, Kaldoweg 7, 10999 Berlin",
                "     Telefon 030 / 23125 100     Telefax 030 / 23125 199",
                "     Telex 184756 kaldo d">;

const char* const* const noticeCannotOpen =
    cp437_lines<" Die Datei konnte nicht",
                " geöffnet werden.">;

const char* const* const noticePrinter =
    cp437_lines<"Fehler aufgetreten beim Drucken auf LPT1: !",
                "Bitte überprüfen Sie, ob der Drucker eingeschaltet",
                "ist, genug Papier vorhanden ist und der Drucker auf",
                "'on line' steht.">;

const char* const* const noticeNoInfoFile =
    cp437_lines<"Fehler! Im Quellverzeichnis ist keine Informationsdatei vorhanden!",
                "",
                "        Bitte überprüfen Sie folgende Angaben:",
                "",
                "        ■ richtiges Diskettenlaufwerk angewählt ?",
                "        ■ richtiges Quellverzeichnis festgelegt ?">;

const char* const* const noticeSourceNeedsFloppy =
    cp437_lines<"Hinweis! Bevor das Quellverzeichnis (aus dem die Treiber kopiert",
                "werden sollen) ausgewählt werden kann, muß das Diskettenlaufwerk",
                "angegeben werden. Dieses wird festgelegt im Programmpunkt Diskette.",
                "Wenn ein Diskettenlaufwerk ausgewählt wurde, wird dem Programm-",
                "punkt Diskette ein Marker (√) vorangestellt und die Bezeichnung",
                "des Diskettenlaufwerkes hinter dem Programmpunkt Diskette",
                "vermerkt. Erst dann kann das Quellverzeichnis gewählt werden.">;

const char* const* const noticeTargetNeedsDisk =
    cp437_lines<"Hinweis! Bevor das Zielverzeichnis (in das die Treiber kopiert",
                "werden sollen) ausgewählt werden kann, muß das Festplattenlaufwerk",
                "angegeben werden. Dieses wird im Programmpunkt Festplatte festgelegt.",
                "Wenn eine Festplatte ausgewählt wurde, wird dem Programmpunkt",
                "Festplatte ein Marker (√) vorangestellt und die Bezeichnung des",
                "Festplattenlaufwerkes hinter dem Programmpunkt Festplatte",
                "vermerkt. Erst dann kann das Zielverzeichnis gewählt werden.">;

const char* const* const noticeCopyPreconditions =
    cp437_lines<"Hinweis! Bevor diese Funktion ausgeführt werden kann, müssen",
                "folgende Programmpunkte mit einem Marker (√) versehen sein: ",
                "",
                "                  ■ Diskette",
                "                  ■ Festplatte",
                "                  ■ Quellverzeichnis",
                "                  ■ Zielverzeichnis",
                "",
                "Falls einer oder mehrere dieser Menüpunkte nicht mit einem Marker",
                "gekennzeichnet ist, muß zuerst der entsprechende Programmpunkt",
                "angewählt werden. Erst wenn alle o.g. Menüpunkte markiert sind",
                "kann die Funktion 'Treiber kopieren' angewählt werden!">;

const char* const* const noticeNoDriverFile =
    cp437_lines<"Fehler! Im Quellverzeichnis ist keine Treiberdatei vorhanden!",
                "",
                "        Bitte überprüfen Sie folgende Angaben:",
                "",
                "        ■ richtiges Diskettenlaufwerk angewählt ?",
                "        ■ richtiges Quellverzeichnis festgelegt ?">;

// The copy's command line holds at most 127 characters: source path, archive, target path.
const char* const* const noticeCommandTooLong =
    cp437_lines<"Fehler! Die Befehlszeile zum Kopieren wäre zu lang!",
                "",
                "        Quellverzeichnis, Treiberdatei und Zielverzeichnis",
                "        ergeben zusammen mehr als 127 Zeichen.",
                "",
                "        Bitte wählen Sie ein kürzeres Zielverzeichnis.">;

const char* const* const noticeNoDirectories =
    cp437_lines<"Fehler! Auf der Diskette befinden sich",
                "keine Verzeichnisse mit Druckertreibern.",
                "",
                "Bitte wenden Sie sich an Ihren KALDO-",
                "Fachhändler, der dann umgehend für",
                "Ersatz sorgen wird.">;

const char* const* const waitLoading =
    cp437_lines<" Bitte warten Sie.",
                " Die Datei wird eingelesen.">;

// ---------------------------------------------------------------------------------------------
// The help index

const HlpEintrag helpTopics[] = {
    {cp437_text<" ■  Dokumentation lesen">.data(), TOPIC_READ_INFO},
    {cp437_text<" ■  Treiber kopieren">.data(), TOPIC_COPY_DRIVER},
    {cp437_text<" ■  Betriebssystem">.data(), HLP_BETRIEBSSYSTEM},
    {cp437_text<" ■  Diskette auswählen">.data(), TOPIC_FLOPPY},
    {cp437_text<" ■  Festplatte auswählen">.data(), TOPIC_HARD_DISK},
    {cp437_text<" ■  Quellverzeichnis festlegen">.data(), TOPIC_SOURCE_DIR},
    {cp437_text<" ■  Zielverzeichnis festlegen">.data(), TOPIC_TARGET_DIR},
    {cp437_text<" ■  Farbpalette wählen">.data(), HLP_FARBPALETTE},
    {cp437_text<" ■  Tastaturbelegung">.data(), TOPIC_KEYS},
    {nullptr, 0},
};

// clang-format on

const TextPage* PageOfTopic(uint16_t topic) {
    switch (topic) {
        case TOPIC_KEYS:
            return &pageKeys;
        case TOPIC_COPY_DRIVER:
            return &pageCopyDriver;
        case TOPIC_READ_INFO:
            return &pageReadInfo;
        case TOPIC_FLOPPY:
            return &pageFloppy;
        case TOPIC_HARD_DISK:
            return &pageHardDisk;
        case TOPIC_SOURCE_DIR:
            return &pageSourceDir;
        case TOPIC_TARGET_DIR:
            return &pageTargetDir;
        default:
            return nullptr;
    }
}

void ShowHelpIndex() {
    const uint16_t topic = HlpIndex(helpTopics);
    if (topic == 0) {
        DlgHinweis(noticeCancelled, DLG_NORMAL);
    } else if (const TextPage* page = PageOfTopic(topic)) {
        HlpSeite(page->titel, page->zeilen);
    } else {
        HlpZeigen(topic);
    }
}
