#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
#include "platform/ui/UIBarButtonItem.h"

// What a navigation bar shows for one screen: its title or title view, its
// left items (or the standard back button) and its right item.
class UINavigationItem : public QObject
{
    Q_OBJECT
public:
    explicit UINavigationItem(QObject *parent = nullptr);
    ~UINavigationItem() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);

    // The item takes ownership of the view; a new one replaces (and deletes)
    // the previous one.
    [[nodiscard]] QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);

    [[nodiscard]] UIBarButtonItem *leftBarButtonItem() const;
    // Replaces all left items; the navigation item takes ownership.
    void setLeftBarButtonItem(UIBarButtonItem *item);
    [[nodiscard]] QList<UIBarButtonItem *> leftBarButtonItems() const;
    void setLeftBarButtonItems(const QList<UIBarButtonItem *> &items);

    [[nodiscard]] UIBarButtonItem *rightBarButtonItem() const { return m_rightItem; }
    void setRightBarButtonItem(UIBarButtonItem *item);

    [[nodiscard]] bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    Q_DISABLE_COPY_MOVE(UINavigationItem)

    void adopt(UIBarButtonItem *item);
    void release(UIBarButtonItem *item);

    QString m_title;
    QPointer<QWidget> m_titleView;
    QList<QPointer<UIBarButtonItem>> m_leftItems;
    QPointer<UIBarButtonItem> m_rightItem;
    bool m_hidesBackButton = false;
};
