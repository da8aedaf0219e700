#pragma once

#include <QWidget>

namespace ombrine {

namespace publishing {
class PrintLayout;
}

// One page of a complete print layout at a zoom; blank until there is one.
class FormatterCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit FormatterCanvas(QWidget *parent = nullptr);

    // `layout` must outlive the canvas or be replaced first; null clears it.
    void show_page(const publishing::PrintLayout *layout, int page);
    void set_zoom(int percent);
    int zoom() const { return m_zoom; }
    const publishing::PrintLayout *layout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void resize_to_page();

    const publishing::PrintLayout *m_layout = nullptr;
    int m_page = 0;
    int m_zoom = 100;
};

} // namespace ombrine
