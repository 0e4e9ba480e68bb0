#pragma once

// The paper a PDF is printed on.
enum class Paper
{
    A4,
    Letter
};

// The paper of the user's locale (LC_PAPER): Letter where it is Letter, A4 elsewhere.
Paper localePaper();
