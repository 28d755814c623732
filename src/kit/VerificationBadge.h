#pragma once

#include <QPixmap>
#include <QWidget>

// A small read-only badge telling whether something is verified (the
// receiver's e-mail on the profile): an icon and a short word, "ic_verified"
// with the verified text or "ic_verify" with the unverified one. It starts
// unverified, carries no action, and looks the same inside a disabled field
// as in an enabled one. Its size follows its content; it is meant as a
// text field's right view.
class VerificationBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *unverifiedImageName = "ic_verify";
    static constexpr const char *verifiedImageName = "ic_verified";

    explicit VerificationBadge(QWidget *parent = nullptr);

    void setVerified(bool verified);
    [[nodiscard]] bool isVerified() const { return m_verified; }

    // What the badge shows now.
    [[nodiscard]] QString imageName() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QColor textColor() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(VerificationBadge)

    void refresh();

    bool m_verified = false;
    QPixmap m_image;
};
