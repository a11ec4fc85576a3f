#pragma once

#include <string>
#include <vector>

namespace velto {

// The faces and canvas sizes of a theme. A face name is a PostScript or
// family name; names beginning ".AppleSystemUIFont" ask for a form of the
// system interface font, resolved by the desktop layer. Sizes are points.
struct VeltoTypography {
    std::string bodyName;
    std::string bodyBoldName;
    std::string bodyItalicName;
    std::vector<std::string> displayRegularNames; // in order of preference
    std::vector<std::string> displayBoldNames;    // in order of preference
    std::string monoName;
    std::string monoBoldName;
    std::string labelName;
    std::string mathName;
    double canvasBodySize = 0;               // at 100 % zoom
    std::vector<double> canvasHeadingSizes; // levels 1, 2, 3...
    double canvasMonoSize = 0;
    double canvasLabelSize = 0;
    double canvasMathSize = 0;

    friend bool operator==(const VeltoTypography&, const VeltoTypography&) = default;
};

} // namespace velto
