#pragma once

#include <QObject>

class QWidget;

// Keeps the edge lines of a view's layer (ViewBorders::addBorder) along
// their edges when the view is resized; a window that can be resized would
// otherwise leave them where the first layout put them.
class EdgeLineFitter : public QObject
{
    Q_OBJECT
public:
    // Installs a fitter owned by view.
    static void install(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EdgeLineFitter(QWidget *view);
};
