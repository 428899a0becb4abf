// Drive selection: the floppy drives from the BIOS equipment word, every later drive DOS
// accepts as current as a hard disk, and the radio dialog that chooses one of a kind.
#pragma once

#include <cstdint>

enum class DriveKind : uint8_t { Floppy, HardDisk };

// 0 to 4, from the equipment word.
uint16_t CountFloppyDrives();
// Fills the letters and the count of that kind in installerState.
void ListDrives(DriveKind kind);
// The radio dialog over the letters: 1 accepted (*index holds the choice), 0 cancelled (*index
// back at its old value), 2 no window.
uint16_t DriveDialog(DriveKind kind, uint16_t* index, const char* letters, int16_t count);

// Items 301 and 302: 1 when a drive was chosen (its letter in the item's text, its marker set);
// otherwise the choice is withdrawn and the cancel notice shown.
uint16_t ChooseFloppyDrive();
uint16_t ChooseHardDisk();
