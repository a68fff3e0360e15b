#include "program_texts.h"

#include <zq/messages.h>

#include "wrapgen/model.h"

namespace wrapgenui {

namespace {

HMODULE texts_ = nullptr;

enum GenerationText : UINT {
    kFileComment = 103,
    kVersion = 10013,
    kNoSuchMethod = 10014,
    kLoading = 10017,
    kGenerating = 10018,
};

}  // namespace

HMODULE Texts() { return texts_; }

void SetTexts(HMODULE texts) {
    texts_ = texts;
    wrapgen::SetLoadMessagePattern(zq::loadText(texts, kLoading));
}

std::string Text(UINT id) { return zq::loadText(texts_, id); }

void LoadGenerationTexts(wrapgen::GenerationTexts& texts) {
    texts.fileComment = Text(kFileComment);
    texts.version = Text(kVersion);
    texts.noSuchMethod = Text(kNoSuchMethod);
    texts.generating = Text(kGenerating);
}

}  // namespace wrapgenui
