/*
 * Sends a BookLayout's pages to a QPrinter after switching it to full-page mode and applying the
 * layout's device setup. A range print throws when setup fails, while a preview paints anyway.
 */
#include "layout/printing.h"

#include "layout/book_layout.h"

#include "common/errors.h"

#include <QPrinter>

#include <algorithm>

namespace ombrine {

bool prepare_printer(BookLayout &layout, QPrinter &printer)
{
    printer.setFullPage(true);
    return layout.configure_device(&printer);
}

void print_pages(BookLayout &layout, QPrinter &printer, int first_chosen, int last_chosen)
{
    if (!prepare_printer(layout, printer))
        throw UserError(QStringLiteral("The selected printer does not support this paper size"));
    // Turns dialog page numbers into the values given to output: first 3, last 5 gives (2, 5);
    // first 0 gives 0, and last 0 gives -1.
    layout.output(&printer, std::max(0, first_chosen - 1), last_chosen > 0 ? last_chosen : -1);
}

void paint_preview(BookLayout &layout, QPrinter *printer)
{
    prepare_printer(layout, *printer);
    layout.output(printer);
}

} // namespace ombrine
