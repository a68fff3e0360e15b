/*
 * Answers whether a mapped template is encoded by asking IsEncodedTemplate.
 */
#include "template_file.h"

#include "template_format.h"

namespace zq::protect {

bool TemplateFile::IsEncoded() const { return IsEncodedTemplate(Data(), Length()); }

}  // namespace zq::protect
