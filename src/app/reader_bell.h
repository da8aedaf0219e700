#pragma once

#include <QToolButton>

namespace ombrine {

// The toolbar's reader feedback bell: an accent disc at its top right holds
// the unread count ("9+" from ten on).
class ReaderBell : public QToolButton
{
    Q_OBJECT
public:
    explicit ReaderBell(QWidget *parent = nullptr);

    void set_unread(int unread);
    int unread() const { return m_unread; }
    // What the disc reads; empty when there is no disc.
    QString badge() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_unread = 0;
};

} // namespace ombrine
