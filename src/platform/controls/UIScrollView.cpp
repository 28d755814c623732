#include "platform/controls/UIScrollView.h"

#include "platform/ui/ScrollIndicator.h"

UIScrollView::UIScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::install(this);
    // Not a stop of its own: Tab goes through the controls it holds, and
    // each is scrolled into view as it takes the keyboard.
    setFocusPolicy(Qt::NoFocus);
}

void UIScrollView::setContentInset(const QMarginsF &inset)
{
    m_contentInset = inset;
    setViewportMargins(inset.toMargins());
}

void UIScrollView::setScrollIndicatorInsets(const QMarginsF &insets)
{
    m_indicatorInsets = insets;
    if (ScrollIndicator *indicator = ScrollIndicator::of(this))
        indicator->setInsets(qRound(insets.top()), qRound(insets.bottom()));
}
