// The window's export and printing flows: PDF, Word, print preview, printing.

#include "app/main_window.h"

#include "app/document_session.h"
#include "app/docx_page_anchors.h"
#include "app/prompter.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "export/docx_writer.h"
#include "layout/book_layout.h"
#include "layout/pdf_export.h"
#include "layout/printing.h"

#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace ombrine {
namespace {

QString with_suffix(QString name, const QString &suffix)
{
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}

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
    ombrine::write_pdf(*editor()->page_layout, target);
}

void MainWindow::export_pdf()
{
    const bool book = value_or(project().manifest, "documentType", Json("book")) != "document";
    QString target = m_prompter->save_file_name(this, QStringLiteral("Export PDF"),
                                                book ? QStringLiteral("Book.pdf") : QStringLiteral("Document.pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    if (target.isEmpty())
        return;
    target = with_suffix(target, QStringLiteral(".pdf"));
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
    if (suppresses_running_heads(record))
        save_status->setText(
            QStringLiteral("Word exported · page-specific header/footer suppression is not supported"));
}

void MainWindow::print_preview()
{
    QPrinter printer(QPrinter::HighResolution);
    BookLayout &layout = *editor()->page_layout;
    prepare_printer(layout, printer);
    QPrintPreviewDialog dialog(&printer, this);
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
    dialog.setMinMax(1, std::max(1, layout.refresh()));
    if (m_prompter->run(dialog) != QDialog::Accepted)
        return;
    try {
        print_pages(layout, printer, printer.fromPage(), printer.toPage());
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("Printing failed"), error_text(error));
    }
}

} // namespace ombrine
