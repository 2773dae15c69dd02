# shellcheck shell=bash
# The real PHP code of bench/corpus.sh and bench/lsp.sh, in one place (sourced
# by both, with bash): every file with a PHP extension of six Debian
# packages, about 800 files and 20 MB.
#
#   corpus_packages          the packages (install them with tools/install-missing.sh)
#   copy_corpus DIR          copies their PHP files, each with its path, into DIR
#                            (the files quarvel-cli -r takes; links are left out)
#   corpus_folders           the folders of those packages' PHP code that are
#                            installed, one a line (differential.sh and
#                            tokens_differential.sh search them in place)

corpus_packages=(php-tcpdf libphp-adodb smarty3 php-getid3 libphp-phpmailer php-pear)

corpus_folders() {
  local d
  for d in /usr/share/php/tcpdf /usr/share/doc/php-tcpdf /usr/share/php/adodb \
           /usr/share/php/smarty3 /usr/share/php/getid3 /usr/share/php/libphp-phpmailer \
           /usr/share/php/PEAR /usr/share/php/Archive /usr/share/php/Console \
           /usr/share/php/OS /usr/share/php/Structures /usr/share/php/XML; do
    if [ -d "$d" ]; then echo "$d"; fi
  done
}

copy_corpus() {
  mkdir -p "$1"
  for p in "${corpus_packages[@]}"; do dpkg -L "$p"; done |
    grep -E '\.(php|php3|php4|php5|phtml)$' | sort -u |
    while IFS= read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$1"
}
