#pragma once

#include "platform/ui/UIViewController.h"

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name.
class ChangePasswordViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ChangePasswordViewController(QWidget *parent = nullptr);

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ChangePasswordViewController)
};
