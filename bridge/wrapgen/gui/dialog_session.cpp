#include "dialog_session.h"

#include "main_dialog.h"

namespace wrapgenui {

class UiThread {};

DialogSession::DialogSession() = default;
DialogSession::~DialogSession() = default;
bool DialogSession::Show(bool) { return false; }  // the dialog is not built yet
bool DialogSession::Run() { return false; }

}  // namespace wrapgenui
