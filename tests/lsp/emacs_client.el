;;; Drives Emacs' eglot against quarvel-lsp with the README's recipe: the
;;; outline through imenu, a member's definition in another file (M-.), its
;;; references (M-?), completion (C-M-i) and a workspace search (C-M-.). Any
;;; failure ends Emacs with exit code 1.
(setq debug-on-error nil)
(require 'eglot)
(require 'php-mode)
(require 'apropos)

;; The recipe, as the README gives it.
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '((php-mode php-ts-mode) . ("quarvel-lsp"))))

(defun quarvel-fail (format-string &rest args)
  (message "FAIL: %s" (apply #'format format-string args))
  (kill-emacs 1))

(defun quarvel-expect (what got want)
  (unless (equal got want) (quarvel-fail "%s: got %S, want %S" what got want)))

(condition-case err
    (let ((root (getenv "QUARVEL_WORKSPACE")))
      (find-file (expand-file-name "shapes.php" root))
      (quarvel-expect "major mode" major-mode 'php-mode)
      ;; M-x eglot in the PHP buffer.
      (call-interactively #'eglot)
      (unless (eglot-managed-p) (quarvel-fail "eglot does not manage the buffer"))

      ;; M-x imenu: the outline.
      (let ((index (imenu--make-index-alist t)))
        (quarvel-expect "imenu classes" (mapcar #'car (cdr (assoc "Class" index))) '("Square"))
        (quarvel-expect "imenu methods" (mapcar #'car (cdr (assoc "Square" (cdr (assoc "Method" index)))))
                        '("area")))

      ;; M-. on $this->describe(): the parent's method in lib/base.php.
      (goto-char (point-min))
      (search-forward "describe")
      (backward-char 2)
      (call-interactively #'xref-find-definitions)
      (quarvel-expect "definition file" (file-name-nondirectory (buffer-file-name)) "base.php")
      (quarvel-expect "definition line" (line-number-at-pos) 5)

      ;; M-? on describe (back in shapes.php): its references, the
      ;; declaration included.
      (switch-to-buffer (get-file-buffer (expand-file-name "shapes.php" root)))
      (goto-char (point-min))
      (search-forward "describe")
      (backward-char 2)
      (let* ((backend (xref-find-backend))
             (found (xref-backend-references backend (xref-backend-identifier-at-point backend))))
        (quarvel-expect "references"
                        (sort (mapcar (lambda (item)
                                        (let ((location (xref-item-location item)))
                                          (format "%s:%d"
                                                  (file-name-nondirectory (xref-location-group location))
                                                  (xref-location-line location))))
                                      found)
                              #'string<)
                        '("base.php:5" "shapes.php:4")))

      ;; C-M-i after `Shape::de' typed on a line of its own: completion.
      (goto-char (point-max))
      (insert "\nShape::de")
      (let* ((capf (eglot-completion-at-point))
             (table (nth 2 capf)))
        (quarvel-expect "completion" (all-completions "de" table) '("describe")))

      ;; C-M-. SIDES: the workspace search, from the PHP buffer eglot manages.
      (switch-to-buffer (get-file-buffer (expand-file-name "shapes.php" root)))
      (let* ((backend (xref-find-backend))
             (found (xref-backend-apropos backend "SIDES")))
        (quarvel-expect "workspace search"
                        (mapcar (lambda (item)
                                  (let ((location (xref-item-location item)))
                                    (format "%s:%d"
                                            (file-name-nondirectory (xref-location-group location))
                                            (xref-location-line location))))
                                found)
                        '("base.php:2")))
      (message "ok")
      (kill-emacs 0))
  (error (quarvel-fail "%S" err)))
