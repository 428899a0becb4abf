// The documentation viewer: a driver's *.dok file read whole into a doubly linked list of
// lines, shown in the large window under the menu bar, scrolled by keys and the two arrows in
// its frame, and printed on LPT1 with F8.
#pragma once

#include <cstdint>

struct Event;

// One line of the document. The list always ends in one empty node (no text, no next); the
// first node's previous points to itself. Nodes and texts are pieces of the document's arena
// (platform/pc/memory.h), named by its references (0: none), so that a node takes 12 bytes.
struct DocLine {
    uint32_t text;
    uint32_t previous;
    uint32_t next;
};

// Once at start-up: the hidden documentation window, kept in installerState.
void CreateInfoWindow();

// item 101 or 102 shows the documentation with that item as owner; 0, or the owner again,
// hides it.
void ToggleDocumentation(uint16_t item);

// path nullptr: releases the document (1). With a path and nothing loaded: loads it and draws
// the first page, the event unread (0 when it cannot be loaded). Loaded: handles the event (1).
uint16_t DocHandleEvent(const char* path, const Event* event);

// Reads the file into the list (1) or not (0); frees the list; draws the page and the arrows,
// or prints when F8 asked for it.
uint16_t DocLoad(const char* path);
void DocRelease();
void DocRedraw();
