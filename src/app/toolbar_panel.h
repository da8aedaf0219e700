#pragma once

#include <QPixmap>
#include <QWidget>

namespace ombrine {

// The backdrop behind the command rows: a flat fill, the optional etched
// artwork, a veil and three curved ribbons, light or dark after the palette.
class ToolbarPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_artwork; // null when the asset is missing
};

} // namespace ombrine
