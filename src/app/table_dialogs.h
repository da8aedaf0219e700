#pragma once

#include "templates/table_controls.h"

#include <optional>
#include <utility>

class QWidget;

namespace ombrine {

class Prompter;

// "Insert Table": rows and columns, or nullopt when cancelled.
std::optional<std::pair<int, int>> insert_table_dialog(Prompter &prompter, QWidget *parent);

// "Table Properties" from `current`; stays open until the weights fit
// `columns`. Nullopt when cancelled.
std::optional<TableProperties> table_properties_dialog(
    const TableProperties &current, int columns, Prompter &prompter, QWidget *parent);

// Points the controls' commands at the forms above and the "Cell Shading"
// colour dialog.
void install_table_dialogs(TableControls &controls, Prompter &prompter, QWidget *parent);

} // namespace ombrine
