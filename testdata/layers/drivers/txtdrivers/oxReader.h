// A sibling of the rendering library, below neither.
#pragma once
