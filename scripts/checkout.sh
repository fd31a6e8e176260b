# Sourced by the project's commands. xp_enter_checkout FOLDER enters the
# checkout. CMake reads a ';' in a path as the separator of a list and cannot
# configure a project whose folder's path holds one: such a checkout is
# entered through a link of the user's own (in /tmp, whose path has none),
# and the commands give CMake paths made from the folder as entered ($PWD),
# never from the resolved one.
xp_enter_checkout() {
  cd "$1" || return 1
  [[ $PWD == *\;* ]] || return 0
  local real=$PWD link
  link="/tmp/xp-checkout-$(id -u)-$(printf '%s' "$real" | sha256sum | cut -c1-16)"
  if [[ ! -L $link || ! -O $link || $(readlink "$link") != "$real" ]]; then
    rm -f "$link" 2>/dev/null || true
    if ! ln -s "$real" "$link" 2>/dev/null || [[ ! -O $link || $(readlink "$link") != "$real" ]]; then
      echo "The checkout's path holds a ';', which CMake cannot take, and the link $link to it cannot be made." >&2
      return 1
    fi
  fi
  cd "$link" || return 1
  echo "(The checkout's path holds a ';': it is built through the link $link.)"
}
