#pragma once

#include <QToolButton>

namespace ombrine {

// The checkable edge tab on a side panel's rail; the owner calls update_arrow
// after every change of the checked state.
class SidePanelTab : public QToolButton
{
    Q_OBJECT
public:
    enum class Side { Left, Right };
    static constexpr int WIDTH = 24;
    static constexpr int HEIGHT = 52;
    static constexpr int TOP_OFFSET = 36;

    SidePanelTab(Side side, const QString &name, QWidget *parent = nullptr);

    Side side() const { return m_side; }
    void update_arrow();
    // The fixed-width rail beside the panel, holding this tab near its top.
    QWidget *make_rail();

private:
    Side m_side;
};

} // namespace ombrine
