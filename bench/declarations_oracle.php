<?php
// Declarations of PHP files as read by php-parser (Debian's php-parser 4.x),
// one per line, sorted:  KIND<TAB>CONTAINER<TAB>NAME<TAB>LINE
//
// The lines follow the declaration rules of the token analysis (README,
// "Two analyses"), so bench/declarations_oracle.sh can set them beside what
// `quarvel-cli --analysis tokens` finds:
//   include   ''           keyword     include/require(_once) that starts a
//                                      statement, possibly behind @
//   define    ''           NAME        define('NAME', ...) that starts a statement,
//                                      the name one constant string
//   constant  namespace    NAME        top-level const (each name of a list)
//   function  namespace    NAME        every named function, nested ones too
//   interface/class/trait/enum  namespace  NAME   named class-likes, wherever
//   constant/property/method  ns\Class  NAME      their members: class constants,
//                                      enum cases, properties with promoted
//                                      constructor parameters, methods
// The members of anonymous classes are left out. A line is that of the
// declaration's first token after its attributes; the second and later names of
// a list (const A = 1, B = 2; public $a, $b;) each have their own.
//
// Usage: php -d short_open_tag=1 bench/declarations_oracle.php FILE...
// Each file's lines follow a line "# FILE"; a file php-parser cannot read gets
// "# error: MESSAGE" instead.

require '/usr/share/php/PhpParser/autoload.php';

use PhpParser\Node;
use PhpParser\Node\Expr;
use PhpParser\Node\Stmt;

final class DeclarationCollector extends PhpParser\NodeVisitorAbstract
{
    /** @var string[] */
    public array $lines = [];
    private string $namespace = '';
    /** @var array<int, mixed> tokens of the file, for lines after attributes */
    private array $tokens;
    /** Depth of anonymous classes around the current node. */
    private int $anonymous = 0;

    public function __construct(array $tokens)
    {
        $this->tokens = $tokens;
    }

    private function add(string $kind, string $container, string $name, int $line): void
    {
        $this->lines[] = "$kind\t$container\t$name\t$line";
    }

    // The line of a declaration's first token: its first modifier or keyword,
    // past any attributes (php-parser starts the node at the attributes).
    private function line(Node $node): int
    {
        $groups = $node->attrGroups ?? [];
        if ($groups === []) {
            return $node->getStartLine();
        }
        $line = end($groups)->getEndLine();
        for ($i = end($groups)->getEndTokenPos() + 1; $i < count($this->tokens); $i++) {
            $t = $this->tokens[$i];
            if (is_array($t)) {
                $line = $t[2];
                if (!in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
                    return $line;
                }
                $line += substr_count($t[1], "\n");
            } else {
                return $line;
            }
        }
        return $line;
    }

    // Lines of a list's items: the first item starts with the statement.
    private function listLines(Node $stmt, array $items): array
    {
        $lines = [];
        foreach ($items as $i => $item) {
            $lines[] = $i === 0 ? $this->line($stmt) : $item->getStartLine();
        }
        return $lines;
    }

    // An include or define() counts where it starts its statement, past any @:
    // `define('A', 1) or die();` is one, `(include 'a');` and
    // `$c ? include 'a' : include 'b';` are none.
    private function statement(Stmt\Expression $stmt): void
    {
        $first = $stmt->getStartTokenPos();
        while (in_array($this->kind($first), ['@', T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
            $first++;
        }
        $keywords = [Expr\Include_::TYPE_INCLUDE => 'include',
            Expr\Include_::TYPE_INCLUDE_ONCE => 'include_once',
            Expr\Include_::TYPE_REQUIRE => 'require',
            Expr\Include_::TYPE_REQUIRE_ONCE => 'require_once'];
        $finder = new PhpParser\NodeFinder();
        foreach ($finder->find($stmt->expr, fn(Node $n) => $n->getStartTokenPos() === $first) as $expr) {
            if ($expr instanceof Expr\Include_) {
                $this->add('include', '', $keywords[$expr->type], $expr->getStartLine());
            } elseif ($expr instanceof Expr\FuncCall && $expr->name instanceof Node\Name
                && $expr->name->toLowerString() === 'define'
                && isset($expr->args[0]) && $expr->args[0] instanceof Node\Arg
                && $expr->args[0]->value instanceof Node\Scalar\String_) {
                $this->add('define', '', $expr->args[0]->value->value, $expr->getStartLine());
            }
        }
    }

    /** The token's kind: its number, or the character of a one-character token. */
    private function kind(int $i)
    {
        $t = $this->tokens[$i] ?? null;
        return is_array($t) ? $t[0] : $t;
    }

    public function enterNode(Node $node)
    {
        if ($node instanceof Stmt\Namespace_) {
            $this->namespace = $node->name ? $node->name->toString() : '';
        } elseif ($node instanceof Stmt\Expression) {
            $this->statement($node);
        } elseif ($node instanceof Stmt\Const_) {
            foreach ($this->listLines($node, $node->consts) as $i => $line) {
                $this->add('constant', $this->namespace, $node->consts[$i]->name->toString(), $line);
            }
        } elseif ($node instanceof Stmt\Function_) {
            $this->add('function', $this->namespace, $node->name->toString(), $this->line($node));
        } elseif ($node instanceof Stmt\ClassLike) {
            if ($node->name === null) {
                $this->anonymous++;
                return null;
            }
            if ($this->anonymous > 0) {
                return null;
            }
            $kind = match (true) {
                $node instanceof Stmt\Interface_ => 'interface',
                $node instanceof Stmt\Trait_ => 'trait',
                $node instanceof Stmt\Enum_ => 'enum',
                default => 'class',
            };
            $name = $node->name->toString();
            $this->add($kind, $this->namespace, $name, $this->line($node));
            $this->members($node, ltrim($this->namespace . '\\' . $name, '\\'));
        }
        return null;
    }

    public function leaveNode(Node $node)
    {
        if ($node instanceof Stmt\ClassLike && $node->name === null) {
            $this->anonymous--;
        } elseif ($node instanceof Stmt\Namespace_) {
            $this->namespace = '';
        }
        return null;
    }

    private function members(Stmt\ClassLike $class, string $container): void
    {
        foreach ($class->stmts as $stmt) {
            if ($stmt instanceof Stmt\ClassConst) {
                foreach ($this->listLines($stmt, $stmt->consts) as $i => $line) {
                    $this->add('constant', $container, $stmt->consts[$i]->name->toString(), $line);
                }
            } elseif ($stmt instanceof Stmt\EnumCase) {
                $this->add('constant', $container, $stmt->name->toString(), $this->line($stmt));
            } elseif ($stmt instanceof Stmt\Property) {
                foreach ($this->listLines($stmt, $stmt->props) as $i => $line) {
                    $this->add('property', $container, $stmt->props[$i]->name->toString(), $line);
                }
            } elseif ($stmt instanceof Stmt\ClassMethod) {
                $this->add('method', $container, $stmt->name->toString(), $this->line($stmt));
                // PHP promotes parameters with a modifier of the constructor only.
                foreach ($stmt->params as $param) {
                    if ($param->flags !== 0 && $stmt->name->toLowerString() === '__construct' && $param->var instanceof Expr\Variable) {
                        $this->add('property', $container, (string)$param->var->name, $this->line($param));
                    }
                }
            }
        }
    }
}

$factory = new PhpParser\ParserFactory();
foreach (array_slice($argv, 1) as $file) {
    echo "# $file\n";
    $lexer = new PhpParser\Lexer\Emulative(['usedAttributes' => [
        'startLine', 'endLine', 'startTokenPos', 'endTokenPos']]);
    $parser = $factory->create(PhpParser\ParserFactory::PREFER_PHP7, $lexer);
    try {
        $ast = $parser->parse(file_get_contents($file));
    } catch (PhpParser\Error $e) {
        echo '# error: ', str_replace("\n", ' ', $e->getMessage()), "\n";
        continue;
    }
    $collector = new DeclarationCollector($lexer->getTokens());
    $traverser = new PhpParser\NodeTraverser();
    $traverser->addVisitor($collector);
    $traverser->traverse($ast);
    sort($collector->lines, SORT_STRING);
    foreach ($collector->lines as $line) {
        echo $line, "\n";
    }
}
