// pageencoder: encrypts page templates; no main window, every message in a message box.
#include <windows.h>

#include <memory>

#include "encode_template.h"
#include "pass_phrase_setting.h"
#include "run_encoder.h"

namespace zq::protect {

// The application object: the whole job runs in InitInstance, which answers false so
// that no message loop follows.
class EncoderApp {
public:
    EncoderApp(int argc, char** argv) : arguments_(argv, argv + argc) {}

    bool InitInstance() {
        MessageBoxSink messages;
        EncoderEnvironment env{WindowsFileSystem(), messages, [this](PassPhraseLookup& lookup) -> EncodeFunction {
                                   std::string passPhrase;
                                   if (!LoadPassPhrase(passPhrase, lookup)) return {};
                                   encoder_ = std::make_shared<TemplateEncoder>(std::move(passPhrase));
                                   return [encoder = encoder_](const std::string& in, const std::string& out,
                                                               const std::string& header, const std::string& version) {
                                       return encoder->EncodeTemplate(in, out, header, version);
                                   };
                               }};
        exitCode_ = RunEncoder(arguments_, env);
        return false;
    }

    int ExitCode() const { return exitCode_; }

private:
    std::vector<std::string> arguments_;
    std::shared_ptr<TemplateEncoder> encoder_;
    int exitCode_ = 1;
};

}  // namespace zq::protect

int main(int argc, char** argv) {
    zq::protect::EncoderApp app(argc, argv);
    app.InitInstance();
    return app.ExitCode();
}
