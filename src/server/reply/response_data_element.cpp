/*
 * Only the tag is fixed here; the content comes from the children held by the base class.
 */
#include "server/reply/response_data_element.h"

namespace tool {

std::string ResponseDataElement::GetTagName() const { return "responseData"; }

}  // namespace tool
