/*
 * Configures the comparison browser so that clicks open nothing and every resource lookup returns
 * an empty value.
 */
#include "app/comparison_view.h"

namespace ombrine {

ComparisonView::ComparisonView(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
}

QVariant ComparisonView::loadResource(int, const QUrl &)
{
    return {};
}

} // namespace ombrine
