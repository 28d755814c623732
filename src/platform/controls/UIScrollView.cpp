#include "platform/controls/UIScrollView.h"

UIScrollView::UIScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void UIScrollView::setContentInset(const QMarginsF &inset)
{
    m_contentInset = inset;
    setViewportMargins(inset.toMargins());
}

void UIScrollView::setScrollIndicatorInsets(const QMarginsF &insets)
{
    m_indicatorInsets = insets;
}
