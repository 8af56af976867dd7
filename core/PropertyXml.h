// The "Property" element that state files and the defaults file keep a plug-in property in:
// Index, Name, then the values as Value_0, Value_1, ...
#pragma once

#include <string>
#include <vector>

class CXmlNode;

// Names the node "Property" and gives it the index, the name and the values, in that order. Linear
// in the number of values.
void WritePropertyXml(CXmlNode* node, int index, const std::string& name,
                      const std::vector<std::string>& values);
// The values of a Property element: as many as it has attributes beyond two, value k taken from the
// first attribute named Value_k (without regard to case), "" where there is none. One pass over the
// attributes, however many there are.
std::vector<std::string> ReadPropertyValues(const CXmlNode* node);
