#pragma once

class QPrinter;

namespace ombrine {

class BookLayout;

// Full-page mode and the book's trim; false when the printer cannot take it.
bool prepare_printer(BookLayout &layout, QPrinter &printer);

// Prints the pages chosen in a print dialog, numbered from 1 and inclusive;
// `last_chosen` 0 means to the end. Throws UserError, including "The selected
// printer does not support this paper size".
void print_pages(BookLayout &layout, QPrinter &printer, int first_chosen, int last_chosen);

// Answers a print preview's paint request with every page.
void paint_preview(BookLayout &layout, QPrinter *printer);

} // namespace ombrine
