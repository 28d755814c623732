#pragma once

// Which road opened the one-time-code screen: after a sign-up no code is
// requested at load; after a sign-in of an unverified account one is.
enum class UserMobileVerifyFlow { SignUp, SignIn };
