// libfundix.so is the fundix module linked whole: its exports are declared
// in fundix/FdxExports.h, and only they are visible (fundix.map).
