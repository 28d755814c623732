#pragma once

// Which reset road the password screens serve; it picks the one-time-code
// screen's title.
enum class ForgotPasswordFlow { Email, Mobile, Default };
