#pragma once

#include <QTextBrowser>

namespace ombrine {

// A read-only page of earlier writing. Versions come from files and history
// rows the writer did not necessarily write here, so it loads nothing from
// outside its document and follows no links.
class ComparisonView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ComparisonView(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace ombrine
