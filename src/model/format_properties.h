#pragma once

#include <QChar>
#include <QTextFormat>

namespace ombrine {

// The manuscript's semantics ride on numbered user properties of Qt formats.
// One number may serve several kinds of format (BASE+24 and BASE+25 live on
// image, block and frame formats); read a property only from its own kind.
inline constexpr int BASE = QTextFormat::UserProperty;

// Block formats.
inline constexpr int BLOCK_ID = BASE + 1;
inline constexpr int BLOCK_KIND = BASE + 2;
inline constexpr int SUPPRESS_HEADER = BASE + 3;
inline constexpr int SUPPRESS_FOOTER = BASE + 4;
inline constexpr int PARAGRAPH_STYLE = BASE + 6;
inline constexpr int DROP_CAP_LINES = BASE + 7;
inline constexpr int DROP_CAP_POSITION = BASE + 8;
inline constexpr int DROP_CAP_DISTANCE = BASE + 11;
inline constexpr int KEEP_NEXT = BASE + 15;
inline constexpr int KEEP_TOGETHER = BASE + 16;
inline constexpr int STYLE_ID = BASE + 25;
// Margins saved by an older wrapping method; restored and removed on sight.
inline constexpr int WRAP_SAVED_LEFT = BASE + 90;
inline constexpr int WRAP_SAVED_RIGHT = BASE + 91;
inline constexpr int WRAP_SAVED_TOP = BASE + 92;

// List formats.
inline constexpr int LIST_ID = BASE + 5;

// Character and image formats.
inline constexpr int DROP_CAP_RENDER = BASE + 9;
inline constexpr int DROP_CAP_SOURCE_DATA = BASE + 10;
inline constexpr int IMAGE_ALT_TEXT = BASE + 20;
inline constexpr int IMAGE_LAYOUT = BASE + 21;
inline constexpr int IMAGE_FLOAT_X = BASE + 22;
inline constexpr int IMAGE_FLOAT_Y = BASE + 23;
inline constexpr int IMAGE_FLOAT_PAGE = BASE + 24;
inline constexpr int IMAGE_FLOAT_WIDTH = BASE + 25;
inline constexpr int IMAGE_FLOAT_HEIGHT = BASE + 26;
inline constexpr int IMAGE_Z = BASE + 27;
inline constexpr int IMAGE_ANCHOR_DATA = BASE + 28;
inline constexpr int TEXT_BOX_DATA = BASE + 40;

// Root frame format: JSON of every style definition.
inline constexpr int STYLE_REGISTRY = BASE + 24;

inline constexpr const char *IMAGE_RESOURCE_PREFIX = "ombrine-image://";
inline constexpr const char *IMAGE_EXTRA_PREFIX = "images/";
inline constexpr const char *DROP_CAP_RESOURCE_PREFIX = "ombrine-dropcap://";

// A text box stands on one word joiner; a scene break is a centred "* * *".
inline constexpr QChar TEXT_BOX_ANCHOR = QChar(0x2060);
inline constexpr QChar OBJECT_REPLACEMENT = QChar(0xFFFC);
inline constexpr const char *SCENE_BREAK_TEXT = "* * *";

// A floating picture's anchor character takes no room in its line.
inline constexpr double FLOATING_ANCHOR_SIZE = 0.1;

} // namespace ombrine
