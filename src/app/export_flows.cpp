// The window's export and printing flows: PDF, Word, print preview, printing.

#include "app/main_window.h"

#include "app/app_paths.h"
#include "app/document_session.h"
#include "app/docx_page_anchors.h"
#include "app/form_dialog.h"
#include "app/prompter.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "export/docx_writer.h"
#include "export/epub_writer.h"
#include "layout/book_layout.h"
#include "layout/pdf_export.h"
#include "layout/printing.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace ombrine {
namespace {

// Case-insensitive, so "Book.PDF" is kept as is while "Book" becomes "Book.pdf".
QString with_suffix(QString name, const QString &suffix)
{
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}

// True as soon as any block's paragraph object has suppressHeader or suppressFooter equal to true.
// Missing keys count as false, and a project with no blocks gives false.
bool suppresses_running_heads(const Project &project)
{
    for (const Json &block : project.blocks) {
        const Json paragraph = value_or(block, "paragraph", Json::object());
        if (value_or(paragraph, "suppressHeader", Json(false)) == true
            || value_or(paragraph, "suppressFooter", Json(false)) == true)
            return true;
    }
    return false;
}

} // namespace

void MainWindow::write_pdf(const QString &target)
{
    session->snapshot(); // the title and running heads of the current revision
    // The ombrine:: qualifier reaches the free function, which this member of the same name would
    // otherwise hide.
    ombrine::write_pdf(*editor()->page_layout, target);
}

void MainWindow::export_pdf()
{
    // A missing documentType counts as "book". Any value other than "document" also picks the book
    // file name.
    const bool book = value_or(project().manifest, "documentType", Json("book")) != "document";
    QString target = m_prompter->save_file_name(this, QStringLiteral("Export PDF"),
                                                book ? QStringLiteral("Book.pdf") : QStringLiteral("Document.pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    if (target.isEmpty())
        return;
    target = with_suffix(target, QStringLiteral(".pdf"));
    // On failure the error is shown and the method returns, so the status text and the external
    // open happen only after a successful write.
    try {
        write_pdf(target);
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("PDF export failed"), error_text(error));
        return;
    }
    save_status->setText(QStringLiteral("PDF exported · %1").arg(QFileInfo(target).fileName()));
    m_prompter->open_externally(target);
}

void MainWindow::export_docx()
{
    QString target = m_prompter->save_file_name(this, QStringLiteral("Export Microsoft Word"),
                                                QStringLiteral("Manuscript.docx"),
                                                QStringLiteral("Microsoft Word (*.docx)"));
    if (target.isEmpty())
        return;
    target = with_suffix(target, QStringLiteral(".docx"));
    // Declared outside the try so the snapshot can still be checked for suppressed heads after the
    // write.
    Project record;
    try {
        record = session->snapshot();
        write_docx(record, target, page_anchors(*editor()->page_layout));
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("Word export failed"), error_text(error));
        return;
    }
    save_status->setText(QStringLiteral("Word document exported · %1").arg(QFileInfo(target).fileName()));
    m_prompter->open_externally(target);
    // When any block suppresses a running head, this later text replaces the success message set
    // above.
    if (suppresses_running_heads(record))
        save_status->setText(
            QStringLiteral("Word exported · page-specific header/footer suppression is not supported"));
}

void MainWindow::export_epub()
{
    // The options come first. Cancelling them returns before any file name is asked for.
    FormDialog options(QStringLiteral("Export EPUB"), this);
    auto *embed = new QCheckBox(QStringLiteral("Embed the book's fonts (a larger file)"));
    embed->setChecked(false);
    options.form()->addRow(embed);
    if (!options.finish(*m_prompter))
        return;
    // A non-string or blank title falls back to "Book". For example, "  Winter  " proposes
    // "Winter.epub".
    const Json stored_title = value_or(project().manifest, "title", Json(""));
    const QString title = stored_title.is_string() ? qstr(stored_title.get<std::string>()).trimmed() : QString();
    const QString proposed = (title.isEmpty() ? QStringLiteral("Book") : title) + QStringLiteral(".epub");
    QString target = m_prompter->save_file_name(this, QStringLiteral("Export EPUB"), proposed, QStringLiteral("EPUB (*.epub)"));
    if (target.isEmpty())
        return;
    target = with_suffix(target, QStringLiteral(".epub"));
    QStringList warnings;
    try {
        EpubOptions settings;
        // An unsaved session has no path, so the fallback title is empty.
        settings.fallback_title = session->path ? QFileInfo(*session->path).completeBaseName() : QString();
        if (embed->isChecked())
            settings.fonts_directory = fonts_directory();
        // Warnings come back from a successful write and are shown before the file is opened.
        warnings = write_epub(session->snapshot(), target, settings);
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("EPUB export failed"), error_text(error));
        return;
    }
    save_status->setText(QStringLiteral("EPUB exported · %1").arg(QFileInfo(target).fileName()));
    if (!warnings.isEmpty())
        m_prompter->warning(this, QStringLiteral("EPUB exported"), warnings.join(QLatin1Char('\n')));
    m_prompter->open_externally(target);
}

void MainWindow::print_preview()
{
    QPrinter printer(QPrinter::HighResolution);
    BookLayout &layout = *editor()->page_layout;
    prepare_printer(layout, printer);
    QPrintPreviewDialog dialog(&printer, this);
    // The preview asks for pages through paintRequested whenever it redraws. The layout is
    // captured by reference, so it must stay alive while the modal dialog runs.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [&layout](QPrinter *target) { paint_preview(layout, target); });
    m_prompter->run(dialog);
}

void MainWindow::print_document()
{
    QPrinter printer(QPrinter::HighResolution);
    BookLayout &layout = *editor()->page_layout;
    prepare_printer(layout, printer);
    QPrintDialog dialog(&printer, this);
    // The upper bound comes from refresh() but is at least 1, so a layout that yields 0 still
    // gives the valid range 1–1.
    dialog.setMinMax(1, std::max(1, layout.refresh()));
    if (m_prompter->run(dialog) != QDialog::Accepted)
        return;
    try {
        // QPrinter reports 0 for both bounds when no page range was chosen. They are passed on
        // unchanged.
        print_pages(layout, printer, printer.fromPage(), printer.toPage());
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("Printing failed"), error_text(error));
    }
}

} // namespace ombrine
