#pragma once

class QWidget;

namespace ombrine {

class PagedEditor;
class Prompter;

// "Image Properties - Ombrine" for the editor's selected picture: size in
// inches with the aspect ratio locked by default, and alt text. True when the
// change was applied.
bool image_properties_dialog(PagedEditor &editor, Prompter &prompter, QWidget *parent);

// "Text Box Properties" for the selected text box: size, border, fill and
// padding. True when the change was applied.
bool text_box_properties_dialog(PagedEditor &editor, Prompter &prompter, QWidget *parent);

// Insert > Image…: asks for a picture file and inserts it at the caret; a
// failure is explained in a warning and inserts nothing.
void insert_image_command(PagedEditor &editor, Prompter &prompter, QWidget *parent);

// Points the editor's object menus at the dialogs above.
void install_object_dialogs(PagedEditor &editor, Prompter &prompter, QWidget *parent);

} // namespace ombrine
